#!/usr/bin/env bash
# The program qh7421d.exe itself under Wine on a virtual display, a CTest
# test of the cross build (tests/windows); its handlers, the line and what
# its boxes show are the window tests' (win_window_tests, window-boxes.sh).
#   test-window.sh BUILD_WIN
#   1. A first start in an empty folder says that COM1 could not be opened
#      (no comm.set), then shows the window with its title, in Chinese.
#   2. On an English Windows the window speaks English, Qt's own texts too.
# All run on an English Windows; step 1 chooses Chinese with --lang zh.
# Screenshots: build-win/screenshots/. Exit status: the number of failures.
set -uo pipefail
out="${1:?usage: test-window.sh BUILD_WIN}"
shots="$out/screenshots"
folder="$out/window-test"
rm -rf "$folder" "$shots"
mkdir -p "$folder" "$shots"
cp "$out/qh7421d.exe" "$folder/"

failures=0
pass() { echo "PASS  $*"; }
fail() { echo "FAIL  $*"; failures=$((failures + 1)); }

display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$display"
window_pid=""
stop_window() {
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null
  wineserver -k 2>/dev/null; wineserver -w 2>/dev/null
  window_pid=""
}
trap 'stop_window; kill $xvfb 2>/dev/null; wait 2>/dev/null' EXIT
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# A wineserver left from the CLI's runs has a desktop without this display:
# windows started through it would never show.
wineserver -k 2>/dev/null; wineserver -w 2>/dev/null

# The first window whose title matches, waiting up to a minute for it.
find_window() {
  local id=""
  for _ in $(seq 600); do
    id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)"
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}
# start_window [ARG...]: on an English Windows, whose interface font (Tahoma)
# the prefix has; the Chinese steps choose their language with --lang zh.
start_window() {
  (cd "$folder" && exec env LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 wine ./qh7421d.exe "$@" >/dev/null 2>&1) &
  window_pid=$!
}
shot() { import -window root "$shots/$1.png" 2>/dev/null; }
title="QH7421DTarvex温湿度传感器工具软件V11.11.12"
title_en="QH7421DTarvex Temperature & Humidity Sensor Tool V11.11.12"

# --- 1: first start, no comm.set ------------------------------------------------
start_window --lang zh
box="$(find_window "KWPN")"
if [ -n "$box" ]; then
  sleep 1; shot first-start-message
  pass "a first start says the port could not be opened (no comm.set)"
  xdotool key --window "$box" Return
else
  fail "a first start shows the missing-comm.set message"
fi
main="$(find_window "QH7421D")"
if [ -n "$main" ]; then
  sleep 2; shot window
  name="$(xdotool getwindowname "$main")"
  if [ "$name" = "$title" ]; then pass "the window is shown with its title ($name)"; else fail "window title: '$name'"; fi
  eval "$(xdotool getwindowgeometry --shell "$main")"
  echo "  window $WIDTH x $HEIGHT at $X,$Y; screenshot $shots/window.png"
else
  fail "the window appears"
fi

stop_window

# --- 2: an English Windows ------------------------------------------------------
rm -f "$folder/comm.set"
start_window
box="$(find_window "KWPN")"
if [ -n "$box" ]; then
  sleep 1; shot first-start-message-en
  name="$(xdotool getwindowname "$box")"
  if [ "$name" = "KWPN system error" ]; then pass "on an English Windows the message is English ($name)"; else fail "English message title: '$name'"; fi
  xdotool key --window "$box" Return
else
  fail "on an English Windows a first start shows the missing-comm.set message"
fi
main="$(find_window "QH7421D")"
if [ -n "$main" ]; then
  sleep 2; shot window-en
  name="$(xdotool getwindowname "$main")"
  if [ "$name" = "$title_en" ]; then pass "the English window's title ($name)"; else fail "English window title: '$name'"; fi
  echo "  screenshots $shots/first-start-message-en.png, $shots/window-en.png"
else
  fail "the window appears on an English Windows"
fi
stop_window
exit "$failures"
