#!/usr/bin/env bash
# What qh7421d-cli.exe does under Wine beyond the case tables the Linux build
# shares with it (tests/cli): the rate set through Wine (the fixture's
# simulator answers only at 19200 baud), a port that does not exist, the
# port list, charts (PNG; SVG needs Qt Svg, which this build has not), and
# poll --mqtt and the gateway against a Mosquitto on 127.0.0.1 of its own,
# and the gateway's HTTP listener asked by curl from Linux.
# A CTest test of the cross build (tests/windows), on the COM1 fixture.
#   cli-checks.sh CLI.exe WORK   Exit status: the number of failures.
set -uo pipefail
exe="${1:?usage: cli-checks.sh CLI.exe WORK}"
out="${2:?usage: cli-checks.sh CLI.exe WORK}"
rm -rf "$out"; mkdir -p "$out"
failures=0
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; wait 2>/dev/null' EXIT
pass() { echo "PASS  $*"; }
fail() { echo "FAIL  $*"; failures=$((failures + 1)); }
check() {  # check NAME COMMAND...: passes when the command succeeds
  local name="$1"; shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}

cli() { wine "$exe" "$@" 2>"$out/cli.err" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
read_line="$(cli read --port COM1 --baud 19200)"; code=$?
check "read through COM1 at 19200 baud ($read_line)" test "$code" -eq 0 -a "$read_line" = "temperature 21.50 °C  humidity 40.00 %"

csv="$out/poll.csv"; rm -f "$csv"
cli poll --port COM1 --baud 19200 --interval 200 --count 3 --csv "$(winepath -w "$csv" 2>/dev/null)" >/dev/null; code=$?
rows="$(tail -n +2 "$csv" 2>/dev/null | wc -l)"
check "poll --csv through COM1 (3 rows)" test "$code" -eq 0 -a "$rows" -eq 3
check "the CSV log holds the simulator's temperature" grep -q "21.50" "$csv"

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
wine "$exe" gateway "$(win "$gw_dir/killed.toml")" >/dev/null 2>&1 &
gw_pid=$!
for _ in $(seq 100); do [ "$(count win-gw-killed '/state ')" -ge 2 ] && break; sleep 0.1; done
kill -9 "$gw_pid" 2>/dev/null; wait "$gw_pid" 2>/dev/null
for _ in $(seq 50); do [ "$(availability win-gw-killed)" = "online offline " ] && break; sleep 0.1; done
check "gateway killed: the broker publishes its last will ($(availability win-gw-killed))" \
  test "$(availability win-gw-killed)" = "online offline "

# --- the gateway's HTTP listener, asked from Linux ------------------------------
http_port="$(shuf -i 20000-60000 -n 1)"
cat >"$gw_dir/http.toml" <<TOML
[line]
port = "COM1"
baud = 19200
interval_ms = 250
[[device]]
address = 1
name = "chamber"
[http]
listen = "127.0.0.1:$http_port"
TOML
wine "$exe" gateway --duration 15s "$(win "$gw_dir/http.toml")" >"$out/http-gw.out" 2>"$out/http-gw.err" &
gw_pid=$!
pids+=($gw_pid)
http() { curl -s --max-time 5 "$@"; }
# Up once a reading of the device has reached the listener.
for _ in $(seq 150); do
  http "http://127.0.0.1:$http_port/metrics" 2>/dev/null | grep -q '^qh7421d_temperature_celsius{.*} 21.5$' && break
  sleep 0.2
done
http "http://127.0.0.1:$http_port/metrics" >"$out/metrics.txt"
check "gateway's /metrics from Linux holds the device's temperature ($(grep '^qh7421d_temperature_celsius' "$out/metrics.txt"))" \
  grep -q '^qh7421d_temperature_celsius{address="1",name="chamber"} 21.5$' "$out/metrics.txt"
http "http://127.0.0.1:$http_port/api/v1/devices" >"$out/devices.json"
check "gateway's /api/v1/devices: device 1 at 21.5 °C and 40 % ($(head -c 160 "$out/devices.json"))" \
  jq -e '[.devices[] | select(.address == 1 and .temperature == 21.5 and .humidity == 40)] | length == 1' "$out/devices.json"
http -H 'Accept-Language: zh-CN' -D "$out/page.head" "http://127.0.0.1:$http_port/" >"$out/page.html"
check "gateway's / answers with the page (in Chinese when asked)" \
  grep -q '<html lang="zh' "$out/page.html"
check "the page's script and style are served too" \
  test "$(http -o /dev/null -w '%{http_code}' "http://127.0.0.1:$http_port/app.js") $(http -o /dev/null -w '%{http_code}' "http://127.0.0.1:$http_port/style.css")" = "200 200"
# A second listener on the port in use is refused, not shared.
wine "$exe" gateway --duration 2s "$(win "$gw_dir/http.toml")" >/dev/null 2>"$out/http-busy.err"; code=$?
check "a second gateway on the port in use ends saying so (exit $code: $(tr -d '\r' <"$out/http-busy.err" | grep -m1 'cannot listen'))" \
  test "$code" -ne 0 -a -n "$(grep 'cannot listen' "$out/http-busy.err")"
# Its end closes the listener while the accept loop waits: it must not hang there.
for _ in $(seq 300); do kill -0 "$gw_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$gw_pid" 2>/dev/null; then
  fail "the gateway with a listener ends at its --duration (still running 30 s after its start)"
  kill -9 "$gw_pid" 2>/dev/null; wait "$gw_pid" 2>/dev/null
else
  wait "$gw_pid"; code=$?
  check "the gateway with a listener ends at its --duration (exit $code)" test "$code" -eq 0
fi

exit "$failures"
