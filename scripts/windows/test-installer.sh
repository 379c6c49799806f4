#!/usr/bin/env bash
# The Windows installer and the portable zip of scripts/windows/package.sh,
# under Wine (64-bit) in a throwaway prefix on Xvfb:
# 1. the programs import no DLL beyond Windows' own, so the installed folder
#    runs on a Windows with nothing else installed;
# 2. started without /S, the installer shows its first page (the licence),
#    in Chinese where the language is Chinese; it carries a version resource;
# 3. "setup.exe /S /D=C:\QH7421D" installs exactly the programs, the licence,
#    the icon, the licences of everything linked in (licenses\) and the
#    uninstaller; two Start-menu shortcuts (Chinese and
#    English name) lead to the window; the Uninstall key holds its values;
# 4. the installed CLI prints its version; the window starts from the
#    English shortcut (screenshot kept);
# 5. the zip holds the same files, and its CLI runs;
# 6. an update without /D goes where the last install went;
# 7. "Uninstall.exe /S" removes every program file, the shortcuts and the
#    key, and leaves the comm.set a user saved;
# 8. with no /D (on a Chinese Windows) the programs go to
#    C:\Program Files\QH7421D, the entry has its Chinese name, and the
#    key's QuietUninstallString removes them, folder and all.
# Usage: test-installer.sh [DIR | SETUP.exe]
#   DIR: the build folder whose installer (of this version) is tested, and
#   which holds the test's files (default build-win); a SETUP.exe is tested
#   from its own folder.
# Screenshots: DIR/test-installer/{licence,licence-zh,window}.png.
set -uo pipefail
cd "$(dirname "$0")/../.."
version="$(sed -n 's/^project(.* VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt | head -n 1)"
arg="${1:-build-win}"
if [ -d "$arg" ]; then
  build="$(realpath "$arg")"
  setup="$build/qh7421d-$version-win64-setup.exe"
else
  setup="$(realpath "$arg")"
  build="$(dirname "$setup")"
fi
zipfile="${setup%-setup.exe}.zip"
bash scripts/install-deps.sh
[ -f "$setup" ] || { echo "FAIL: no installer $setup (bash scripts/windows/package.sh)" >&2; exit 1; }

work="$build/test-installer"
rm -rf "$work"
mkdir -p "$work"
# Wine hands the environment on: the Windows Qt has only its own platform.
unset QT_QPA_PLATFORM
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all LC_ALL=C.UTF-8
# No Mono or Gecko download prompts (no network here), and no menu entries
# written into the host's desktop for the prefix's Start menu.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"

xvfb_pid=""
cleanup() {
  wineserver -k 2>/dev/null
  [ -z "$xvfb_pid" ] || { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; }
  # The prefix is large; the screenshots stay.
  [ -n "${QH_KEEP_PREFIX:-}" ] || rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
phase() { echo "--- $* (${SECONDS}s)"; }

# wait_for SECONDS COMMAND...: polls until COMMAND succeeds; false on time-out.
wait_for() {
  local tenths=$(($1 * 10)); shift
  for _ in $(seq "$tenths"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# Wine prints CRLF.
w() { wine "$@" 2>/dev/null | tr -d '\r'; }

exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 5>&-
wait_for 10 test -s "$work/display" || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"

phase "a new prefix"
bash scripts/windows/wine-prefix.sh "$WINEPREFIX" || { echo "FAIL: no Wine prefix" >&2; exit 1; }
drive_c="$WINEPREFIX/drive_c"
[ -d "$drive_c/windows/system32" ] || { echo "FAIL: wineboot made no prefix" >&2; exit 1; }
# One server for the whole run, instead of one started for each program.
wineserver -p

# prefix_running PATTERN: a process of this prefix whose command line matches.
prefix_running() {
  local p
  for p in $(pgrep -f "$1"); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}

# files_in DIR: everything below DIR (folders end in /), sorted, on one line.
files_in() { (cd "$1" 2>/dev/null && find . -mindepth 1 \( -type d -printf '%P/\n' -o -printf '%P\n' \) | sort -f | tr '\n' ' ' | sed 's/ $//'); }
sorted() { tr ' ' '\n' <<<"$1" | sort -f | tr '\n' ' ' | sed 's/ $//'; }
# The licence of everything linked into the programs, and a line that
# makes it that licence.
licences=(
  "mosquitto-edl-v10.txt|Eclipse Distribution License - v 1.0"
  "mosquitto-epl-v20.txt|Eclipse Public License - v 2.0"
  "qt-copyright.txt|Files: src/3rdparty/harfbuzz-ng/*"
  "qt-lgpl-3.0.txt|GNU LESSER GENERAL PUBLIC LICENSE"
  "qcustomplot-copyright.txt|Upstream-Name: QCustomPlot"
  "mingw-w64-gcc-runtime-copyright.txt|GCC RUNTIME LIBRARY EXCEPTION"
  "mingw-w64-crt-winpthreads-copyright.txt|Files: mingw-w64-libraries/winpthreads/*"
  "tomlplusplus-copyright.txt|Upstream-Name: toml++"
  "cpp-httplib-copyright.txt|Upstream-Name: cpp-httplib"
)
licence_files=""
for l in "${licences[@]}"; do licence_files+=" licenses/${l%%|*}"; done
# The files of both packages; the installer adds its uninstaller.
package_files="COPYING.txt qh7421d-cli.exe qh7421d.exe qh7421d.ico$licence_files"
package_tree="$(sorted "$package_files licenses/")"
# check_licences DIR WHERE: each licence there, not empty, the licence it names.
check_licences() {
  local l name phrase bad=0
  for l in "${licences[@]}"; do
    name="${l%%|*}" phrase="${l#*|}"
    if [ ! -s "$1/licenses/$name" ]; then
      fail "$2: licenses\\$name is missing or empty"; bad=1
    elif ! grep -qF "$phrase" "$1/licenses/$name"; then
      fail "$2: licenses\\$name lacks \"$phrase\""; bad=1
    fi
  done
  [ "$bad" -eq 1 ] || pass "$2: ${#licences[@]} licences, none empty, each the one it names"
}

# windows_visible CLASS: a mapped window of that program (Wine's class is the .exe's name).
windows_visible() { xdotool search --onlyvisible --class "$1"; }

# --- 1. no DLL from outside Windows ---
phase "1. DLL imports"
stage="$(mktemp -d -p "$work")"
unzip -q "$zipfile" -d "$stage" || fail "cannot unzip $zipfile"
portable="$stage/qh7421d-$version-win64"
# The zip's own listing names every licence, each with bytes in it.
zip_listing="$(unzip -l "$zipfile")"
for l in "${licences[@]}"; do
  size="$(awk -v f="qh7421d-$version-win64/licenses/${l%%|*}" '$4 == f {print $1}' <<<"$zip_listing")"
  [ "${size:-0}" -gt 0 ] || fail "the zip lists no licenses/${l%%|*} with bytes in it"
done
check_licences "$portable" "zip"
# Read once: a grep -q that stops reading would fail ls's half of a pipe.
system_dlls="$(ls "$drive_c/windows/system32" | tr '[:upper:]' '[:lower:]')"
for exe in qh7421d.exe qh7421d-cli.exe; do
  [ -f "$portable/$exe" ] || { fail "$exe is not in the zip"; continue; }
  foreign=""
  while read -r dll; do
    lower="${dll,,}"
    # Wine's system32 holds (stand-ins for) Windows' own DLLs; the MinGW
    # runtime and Qt are not among them. api-ms-win-* names are API sets,
    # which Windows' loader maps onto its own DLLs.
    [[ "$lower" == api-ms-win-* ]] && continue
    if [[ "$lower" == lib* || "$lower" == qt* ]] || ! grep -qxF "$lower" <<<"$system_dlls"; then
      foreign+=" $dll"
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$portable/$exe" | sed -n 's/^\s*DLL Name: //p')
  if [ -z "$foreign" ]; then pass "$exe imports only Windows' own DLLs"; else fail "$exe needs$foreign"; fi
done

# --- 2. the interactive installer starts on its licence page ---
phase "2. interactive installer"
wine "$setup" >/dev/null 2>&1 &
setup_pid=$!
if wait_for 60 windows_visible 'setup\.exe'; then
  title="$(xdotool getwindowname "$(windows_visible 'setup\.exe' | head -n 1)")"
  if [ "${title% }" == "QH7421D Sensor Tool $version Setup" ]; then pass "the installer shows its window: $title"; else fail "installer title '$title'"; fi
  sleep 1 # only for the picture: the page's controls draw after the frame
  import -window root "$work/licence.png"
else
  fail "the installer shows no window"
fi
kill "$setup_pid" 2>/dev/null
wait "$setup_pid" 2>/dev/null
# On a Chinese Windows the pages are Chinese (Wine takes the language from LANG).
LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 wine "$setup" >/dev/null 2>&1 &
setup_pid=$!
if wait_for 60 windows_visible 'setup\.exe'; then
  title="$(xdotool getwindowname "$(windows_visible 'setup\.exe' | head -n 1)")"
  if [ "${title% }" == "QH7421D Sensor Tool $version 安装" ]; then pass "in Chinese: $title"; else fail "Chinese installer title '$title'"; fi
  sleep 1 # only for the picture
  import -window root "$work/licence-zh.png"
else
  fail "the installer shows no window in Chinese"
fi
kill "$setup_pid" 2>/dev/null
wait "$setup_pid" 2>/dev/null
# Windows shows the version resource in the file's properties.
resource="$(strings -el -n 3 "$setup" | grep -A1 -xE 'ProductName|ProductVersion' | tr '\n' '|')"
if [ "$resource" == "ProductName|QH7421D Sensor Tool|ProductVersion|$version|" ]; then
  pass "the installer's version resource: QH7421D Sensor Tool $version"
else
  fail "the installer's version resource: '$resource'"
fi

# --- 3. silent install into a folder of the administrator's choice ---
phase "3. silent install"
w "$setup" /S '/D=C:\QH7421D'
rc=$?
[ "$rc" -eq 0 ] || fail "silent install exit code $rc"
inst="$drive_c/QH7421D"
expected="$(sorted "$package_tree Uninstall.exe")"
got="$(files_in "$inst")"
if [ "$got" == "$expected" ]; then
  pass "installed files: $got"
else
  fail "installed files: '$got', wanted '$expected'"
fi
for f in $package_files; do
  cmp -s "$inst/$f" "$portable/$f" || fail "installed $f differs from the zip's"
done
grep -q "GNU GENERAL PUBLIC LICENSE" "$inst/COPYING.txt" && grep -q "Version 3, 29 June 2007" "$inst/COPYING.txt" \
  || fail "COPYING.txt is not the GPL 3"
check_licences "$inst" "installed"
# Text for Notepad: every line ends in CRLF.
for f in COPYING.txt $licence_files; do
  lines="$(wc -l <"$inst/$f" 2>/dev/null)"
  [ "${lines:-0}" -gt 0 ] && [ "$(grep -c $'\r$' "$inst/$f")" -eq "$lines" ] || fail "$f: not all lines end in CRLF"
done

menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/QH7421D"
for name in "QH7421D Sensor Tool" "QH7421D 温湿度传感器工具"; do
  lnk="$menu/$name.lnk"
  if [ -f "$lnk" ] && grep -aq 'C:\\QH7421D\\qh7421d\.exe' "$lnk"; then
    pass "Start-menu entry \"$name\" leads to C:\\QH7421D\\qh7421d.exe"
  else
    fail "Start-menu entry \"$name\": missing or leading elsewhere"
  fi
done
desktop_name="$(sed -n 's/^Name\[zh_CN\]=//p' packaging/org.qh7421d.tool.desktop)"
[ -f "$menu/$desktop_name.lnk" ] || fail "no Start-menu entry named as the Linux menu's \"$desktop_name\""

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QH7421D'
w reg query "$key" /reg:64 >"$work/key.txt"
# reg_value NAME: the value's data as reg prints it.
reg_value() { sed -n "s/^    $1    REG_[A-Z_]*    //p" "$work/key.txt"; }
check_value() {
  local got; got="$(reg_value "$1")"
  if [ "$got" == "$2" ]; then pass "Uninstall key: $1 = $got"; else fail "Uninstall key: $1 = '$got', wanted '$2'"; fi
}
check_value DisplayName "QH7421D Sensor Tool"
check_value DisplayVersion "$version"
check_value Publisher "QH7421D service tool developers"
check_value UninstallString '"C:\QH7421D\Uninstall.exe"'
check_value QuietUninstallString '"C:\QH7421D\Uninstall.exe" /S'
check_value InstallLocation 'C:\QH7421D'
check_value DisplayIcon 'C:\QH7421D\qh7421d.ico'
check_value NoModify 0x1
check_value NoRepair 0x1
size_kib=$(( $(reg_value EstimatedSize) ))
total_kib=$(( $(find "$inst" -type f -exec cat {} + | wc -c) / 1024 ))
if [ "$size_kib" -gt 0 ] && [ $((size_kib - total_kib)) -le 5 ] && [ $((total_kib - size_kib)) -le 5 ]; then
  pass "Uninstall key: EstimatedSize = $size_kib KiB (files: $total_kib KiB)"
else
  fail "Uninstall key: EstimatedSize = $size_kib KiB, files hold $total_kib KiB"
fi

# --- 4. the installed programs run ---
phase "4. installed programs"
got="$(w 'C:\QH7421D\qh7421d-cli.exe' --version)"
if [ "$got" == "qh7421d-cli $version" ]; then pass "installed qh7421d-cli.exe --version: $got"; else fail "installed CLI --version: '$got'"; fi

w start "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\QH7421D\\QH7421D Sensor Tool.lnk"
if wait_for 60 windows_visible 'qh7421d\.exe'; then
  pass "the window starts from the Start-menu entry: $(xdotool getwindowname "$(windows_visible 'qh7421d\.exe' | head -n 1)")"
  sleep 2 # only for the picture
  import -window root "$work/window.png"
  echo "screenshot: $work/window.png"
else
  fail "the window did not start from its Start-menu entry"
fi
# Closed as a user would: the start-up message (no comm.set yet) answered,
# then the window's close message. One that stays is ended by force, and
# the uninstaller below needs the program file free either way.
for box in $(xdotool search --onlyvisible --name "KWPN" 2>/dev/null); do xdotool key --window "$box" Return; done
w taskkill /IM qh7421d.exe >/dev/null
if ! wait_for 20 eval '! prefix_running "qh7421d\.exe"'; then
  echo "the window did not close on its close message; ended by force"
  w taskkill /F /IM qh7421d.exe >/dev/null
  wait_for 20 eval '! prefix_running "qh7421d\.exe"' || fail "the window does not end, even by force"
fi

# --- 5. the portable zip ---
phase "5. portable zip"
got="$(files_in "$portable")"
if [ "$got" == "$package_tree" ]; then pass "zip files: $got"; else fail "zip files: '$got', wanted '$package_tree'"; fi
got="$(cd "$portable" && w ./qh7421d-cli.exe --version)"
if [ "$got" == "qh7421d-cli $version" ]; then pass "portable qh7421d-cli.exe --version: $got"; else fail "portable CLI --version: '$got'"; fi

# --- 6. an update goes where the last install went ---
phase "6. update"
w "$setup" /S
if [ -e "$drive_c/Program Files/QH7421D" ]; then
  fail "the update went to C:\\Program Files\\QH7421D, not to the installed C:\\QH7421D"
elif [ "$(files_in "$inst")" != "$expected" ]; then
  fail "after the update C:\\QH7421D holds '$(files_in "$inst")'"
else
  pass "the update without /D goes to the installed C:\\QH7421D"
fi

# --- 7. the uninstaller; the user's settings stay ---
phase "7. uninstaller"
echo "saved" >"$inst/comm.set"
# The uninstaller copies itself to the temporary folder as Au_.exe, starts
# that copy and returns at once: wait for the copy to end.
w 'C:\QH7421D\Uninstall.exe' /S
wait_for 120 eval '! prefix_running "Au_\.exe"' || fail "the uninstaller does not end"
got="$(ls -A "$inst" 2>/dev/null | tr '\n' ' ' | sed 's/ $//')"
if [ "$got" == "comm.set" ]; then pass "after uninstall C:\\QH7421D holds only the user's comm.set"; else fail "after uninstall C:\\QH7421D holds '$got'"; fi
if [ -e "$menu" ]; then fail "the Start-menu folder stays: $(ls "$menu")"; else pass "the Start-menu entries are gone"; fi
if w reg query "$key" /reg:64 >/dev/null; then fail "the Uninstall key stays"; else pass "the Uninstall key is gone"; fi

# --- 8. the default folder, and the uninstall command administrators read from the key ---
phase "8. default folder and QuietUninstallString"
# This time on a Chinese Windows, whose list of installed programs names it in Chinese.
LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 wine "$setup" /S >/dev/null 2>&1
default="$drive_c/Program Files/QH7421D"
if [ -f "$default/qh7421d.exe" ]; then pass "without /D the programs go to C:\\Program Files\\QH7421D"; else fail "nothing in C:\\Program Files\\QH7421D"; fi
# reg query prints Chinese as "?": the exported key is UTF-16.
rm -f "$work/key-zh.reg"
w reg export "$key" "$(w winepath -w "$work/key-zh.reg")" /reg:64 /y >/dev/null
got="$(iconv -f UTF-16 -t UTF-8 "$work/key-zh.reg" 2>/dev/null | tr -d '\r' | sed -n 's/^"DisplayName"="\(.*\)"$/\1/p')"
if [ "$got" == "QH7421D 温湿度传感器工具" ]; then pass "on a Chinese Windows, DisplayName = $got"; else fail "on a Chinese Windows, DisplayName = '$got'"; fi
quiet="$(w reg query "$key" /v QuietUninstallString /reg:64 | sed -n 's/^    QuietUninstallString    REG_SZ    //p')"
[ "$quiet" == '"C:\Program Files\QH7421D\Uninstall.exe" /S' ] || fail "QuietUninstallString '$quiet'"
# The quoted program and its arguments, as cmd.exe would split them.
quiet_exe="${quiet#\"}"
quiet_exe="${quiet_exe%%\"*}"
read -r -a quiet_args <<<"${quiet##*\"}"
w "$quiet_exe" "${quiet_args[@]}"
wait_for 120 eval '! prefix_running "Au_\.exe"' || fail "the uninstaller does not end"
if [ -e "$default" ]; then fail "QuietUninstallString left $(ls -A "$default")"; else pass "QuietUninstallString removes the folder"; fi
if w reg query "$key" /reg:64 >/dev/null; then fail "the Uninstall key stays after QuietUninstallString"; fi

phase "done"
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) of the Windows installer failed" >&2
  exit 1
fi
echo "Windows installer: all checks passed"
