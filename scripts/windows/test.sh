#!/usr/bin/env bash
# Runs the Windows programs of build-win/ (scripts/windows/build.sh) under
# Wine, with the Linux simulator behind Wine's COM1:
#   win_line_tests.exe   the Win32 line and the window's control (GoogleTest)
#   qh7421d-cli.exe      read, poll --csv, address get, ports; plot and --plot (PNG; SVG
#                        refused), poll --mqtt and gateway against a local Mosquitto
#   qh7421d.exe          the window on Xvfb: title, screenshot, "单次", "保存设置"
# A throwaway Wine prefix lives in build-win/wine-prefix. Screenshots go to
# build-win/screenshots/. Environment: QH_SIM (a Linux qh7421d-sim).
set -uo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"
out="$root/build-win"
bash scripts/install-deps.sh
bash scripts/windows/build.sh "$out" >/dev/null || { echo "test.sh: the Windows build failed" >&2; exit 1; }

# Wine hands the environment on: the Windows Qt has only its own platform.
unset QT_QPA_PLATFORM
export WINEPREFIX="$out/wine-prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
failures=0
pass() { echo "PASS  $*"; }
fail() { echo "FAIL  $*"; failures=$((failures + 1)); }
check() {  # check NAME COMMAND...: passes when the command succeeds
  local name="$1"; shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}

# --- the simulator, a Linux program on a pseudo-terminal ---------------------
sim="${QH_SIM:-}"
for candidate in build-test/qh7421d-sim build/qh7421d-sim; do
  [ -n "$sim" ] || { [ -x "$candidate" ] && sim="$candidate"; }
done
if [ -z "$sim" ]; then
  cmake -S . -B build-win-sim -G Ninja -DQH_TESTS=OFF >/dev/null &&
    cmake --build build-win-sim --target qh7421d-sim >/dev/null && sim=build-win-sim/qh7421d-sim
fi
[ -x "$sim" ] || { echo "test.sh: no qh7421d-sim (set QH_SIM)" >&2; exit 1; }

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wineserver -k 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

sim_out="$out/sim.out"
# Only at 19200 baud, so that every answer also shows that the rate was set
# through Wine.
"$sim" --baud 19200 --fixed --temp 21.50 --hum 40.00 --verbose > "$sim_out" 2>"$out/sim.err" &
pids+=($!)
for _ in $(seq 100); do [ -s "$sim_out" ] && break; sleep 0.1; done
pty="$(head -n1 "$sim_out")"
[ -e "$pty" ] || { echo "test.sh: the simulator gave no terminal" >&2; exit 1; }
echo "simulator on $pty"

# --- the prefix, COM1 mapped to the simulator's terminal ---------------------
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "making the Wine prefix (slow the first time)"
  wineboot -i >/dev/null 2>&1
fi
# Chinese texts need a font with the glyphs; a real Windows has its own.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
[ -f "$fonts/wqy-zenhei.ttc" ] || cp /usr/share/fonts/truetype/wqy/wqy-zenhei.ttc "$fonts/"
# The interface font: a Windows maps "MS Shell Dlg 2" to Tahoma. Without it
# Wine hands Qt the first Linux font it has (DejaVu Math TeX Gyre, whose glyph
# boxes are 51 px tall), and QLineEdit, which centres a line by that box,
# draws every 18 px box's text outside the box.
for f in tahoma.ttf tahomabd.ttf; do
  [ -f "$fonts/$f" ] || cp "/usr/share/wine/fonts/$f" "$fonts/"
done
# The wineserver writes the registry to disk as it ends, and a server killed
# too soon after a fresh prefix was made has lost the value: the ports then
# keep Wine's defaults (COM1 on /dev/ttyS0). Let it end by itself, then check.
map_com1() {
  local attempt
  for attempt in 1 2 3; do
    wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$pty" /f >/dev/null 2>&1
    wineserver -w 2>/dev/null   # the mapping counts from the next start
    grep -qF "\"COM1\"=\"$pty\"" "$WINEPREFIX/system.reg" && return 0
    echo "COM1 not mapped to $pty yet (attempt $attempt)"
  done
  return 1
}
map_com1 || { echo "test.sh: Wine's COM1 could not be mapped to $pty" >&2; exit 1; }

# --- the Win32 line and the window's control ---------------------------------
check "win_line_tests.exe against the simulator on COM1" \
  wine "$out/win_line_tests.exe" --gtest_brief=1

# --- the CLI ------------------------------------------------------------------
cli() { wine "$out/qh7421d-cli.exe" "$@" 2>"$out/cli.err" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
read_line="$(cli read --port COM1 --baud 19200)"; code=$?
echo "  read: $read_line"
check "read through COM1" test "$code" -eq 0 -a "$read_line" = "temperature 21.50 °C  humidity 40.00 %"

csv="$out/poll.csv"; rm -f "$csv"
cli poll --port COM1 --baud 19200 --interval 200 --count 3 --csv "$(winepath -w "$csv" 2>/dev/null)" >/dev/null; code=$?
rows="$(tail -n +2 "$csv" 2>/dev/null | wc -l)"
check "poll --csv through COM1 (3 rows)" test "$code" -eq 0 -a "$rows" -eq 3
check "the CSV log holds the simulator's temperature" grep -q "21.50" "$csv"

address="$(cli address get --port COM1 --baud 19200)"; code=$?
check "address get through COM1 ($address)" test "$code" -eq 0 -a "$address" = "1"
cli read --port COM1 --baud 9600 >/dev/null; code=$?
check "a read at the wrong rate gets no answer (exit code $code)" test "$code" -eq 1

cli read --port COM9 --baud 19200 >/dev/null; code=$?
check "a missing port: exit code 3, said so ($(cat "$out/cli.err"))" test "$code" -eq 3 -a -n "$(grep missing "$out/cli.err")"

ports="$(cli ports)"
check "ports lists COM1" grep -q "COM1" <<<"$ports"

# --- charts (PNG; SVG needs Qt Svg, which this build has not) ------------------
win() { winepath -w "$1" 2>/dev/null; }
rm -f "$out/chart.png" "$out/poll-chart.png"
cli plot --output "$(win "$out/chart.png")" "$(win "$csv")" >/dev/null; code=$?
check "plot draws the CSV log as a PNG (exit $code: $(identify "$out/chart.png" 2>&1 | cut -d' ' -f2,3))" \
  test "$code" -eq 0 -a "$(identify -format '%m %wx%h' "$out/chart.png" 2>/dev/null)" = "PNG 1200x700"
cli plot --output "$(win "$out/chart.svg")" "$(win "$csv")" >/dev/null; code=$?
check "plot to .svg is refused (exit 2, saying why)" test "$code" -eq 2 -a -n "$(grep 'SVG charts are not in the Windows build' "$out/cli.err")"
cli poll --port COM1 --baud 19200 --interval 200 --count 3 --plot "$(win "$out/poll-chart.png")" >/dev/null; code=$?
check "poll --plot draws its run as a PNG (exit $code)" \
  test "$code" -eq 0 -a "$(identify -format '%m' "$out/poll-chart.png" 2>/dev/null)" = "PNG"

# --- MQTT and the gateway, against a Mosquitto on 127.0.0.1 --------------------
broker_port="$(shuf -i 20000-60000 -n 1)"
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$broker_port" >"$out/broker.conf"
mosquitto -c "$out/broker.conf" >"$out/broker.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do mosquitto_sub -h 127.0.0.1 -p "$broker_port" -t probe -C 1 -W 1 >/dev/null 2>&1; [ $? -eq 27 ] && break; sleep 0.1; done
subscribe() {  # subscribe PREFIX: every message under PREFIX/ into $out/PREFIX.msgs
  rm -f "$out/$1.msgs"
  mosquitto_sub -h 127.0.0.1 -p "$broker_port" -q 1 -v -t "$1/#" >"$out/$1.msgs" 2>/dev/null &
  pids+=($!)
  sleep 0.5
}
count() { grep -c "$2" "$out/$1.msgs" 2>/dev/null || true; }

subscribe win-poll
cli poll --port COM1 --baud 19200 --interval 200 --count 5 --mqtt "mqtt://127.0.0.1:$broker_port/win-poll" >/dev/null; code=$?
sleep 0.5
check "poll --mqtt publishes every reading (exit $code, $(count win-poll '^win-poll/1/state ') of 5)" \
  test "$code" -eq 0 -a "$(count win-poll '^win-poll/1/state .*"temperature":21.5')" -eq 5
check "poll --mqtt: availability online, then offline at the end" \
  test "$(grep '^win-poll/1/availability ' "$out/win-poll.msgs" | cut -d' ' -f2 | tr '\n' ' ')" = "online offline "
cli poll --port COM1 --count 1 --mqtt mqtts://127.0.0.1/x >/dev/null; code=$?
check "mqtts:// is refused (exit 2, saying the build has no TLS)" test "$code" -eq 2 -a -n "$(grep 'TLS' "$out/cli.err")"

gw_dir="$out/gateway"; rm -rf "$gw_dir"; mkdir -p "$gw_dir/csv"
gateway_config() {  # gateway_config PREFIX: one device on COM1, daily CSV, MQTT under PREFIX
  cat <<TOML
[line]
port = "COM1"
baud = 19200
interval_ms = 250
[[device]]
address = 1
name = "chamber"
[csv]
dir = '$(win "$gw_dir/csv")'
[mqtt]
url = "mqtt://127.0.0.1:$broker_port/$1"
TOML
}
availability() { grep "^$1/1/availability " "$out/$1.msgs" | cut -d' ' -f2 | tr '\n' ' '; }
gateway_config win-gw >"$gw_dir/line.toml"
subscribe win-gw
cli gateway --duration 3s "$(win "$gw_dir/line.toml")" >/dev/null; code=$?
sleep 0.5
rows="$(cat "$gw_dir"/csv/*.csv 2>/dev/null | grep -c ',answered,' || true)"
states="$(count win-gw '^win-gw/1/state ')"
check "gateway runs on Windows (exit $code, $rows answered rows in its daily CSV)" test "$code" -eq 0 -a "$rows" -ge 8
check "gateway: every answered row reached the broker ($states messages)" test "$states" -eq "$rows"
check "gateway: the device's availability online, then offline ($(availability win-gw))" \
  test "$(availability win-gw)" = "online offline "

# Killed, it cannot say goodbye: the broker publishes its last will.
gateway_config win-gw-killed >"$gw_dir/killed.toml"
subscribe win-gw-killed
wine "$out/qh7421d-cli.exe" gateway "$(win "$gw_dir/killed.toml")" >/dev/null 2>&1 &
gw_pid=$!
for _ in $(seq 100); do [ "$(count win-gw-killed '/state ')" -ge 2 ] && break; sleep 0.1; done
kill -9 "$gw_pid" 2>/dev/null; wait "$gw_pid" 2>/dev/null
for _ in $(seq 50); do [ "$(availability win-gw-killed)" = "online offline " ] && break; sleep 0.1; done
check "gateway killed: the broker publishes its last will ($(availability win-gw-killed))" \
  test "$(availability win-gw-killed)" = "online offline "

# --- the window on a virtual display -------------------------------------------
bash scripts/windows/test-window.sh "$out" || failures=$((failures + 1))

echo
if [ "$failures" -eq 0 ]; then echo "all Windows checks passed"; else echo "$failures Windows check(s) failed"; fi
[ "$failures" -eq 0 ]
