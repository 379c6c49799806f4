#!/usr/bin/env bash
# The gateway as a Windows service under Wine's Service Control Manager:
# --install-service (a configuration in a folder with a space in its name),
# a second install refused, "sc start" to RUNNING, readings in the gateway's
# CSV from the simulator on COM1, "sc stop" to STOPPED with exit code 0, the
# CSV closed whole and the start, the summary and the end in the service's
# log; a service whose port is missing reported STOPPED with its exit code
# (3) as the service-specific code; --remove-service, and a second removal
# refused. A CTest test of the cross build (tests/windows), on the COM1
# fixture; every wait has its deadline.
#   service-check.sh CLI.exe WORK   Exit status: the number of failures.
# Wine ends a service when its last other program ends unless the
# wineserver is kept: it is made persistent here, and ended at the end.
set -uo pipefail
exe="${1:?usage: service-check.sh CLI.exe WORK}"
out="${2:?usage: service-check.sh CLI.exe WORK}"
rm -rf "$out"; mkdir -p "$out"
failures=0
pass() { echo "PASS  $*"; }
fail() { echo "FAIL  $*"; failures=$((failures + 1)); }
check() {  # check NAME COMMAND...: passes when the command succeeds
  local name="$1"; shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}
win() { winepath -w "$1" 2>/dev/null; }
cli() { timeout 60 wine "$exe" "$@" 2>"$out/cli.err" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
sc() { timeout 30 wine sc "$@" 2>/dev/null | tr -d '\r'; }
field() { sc query "$1" | sed -n "s/^ *$2 *: *\([0-9]*\).*/\1/p"; }  # field NAME STATE|WIN32_EXIT_CODE|...
# until_state NAME STATE SECONDS: polls `sc query` until the state (4 RUNNING, 1 STOPPED) or the deadline.
until_state() {
  local deadline=$((SECONDS + $3))
  while [ "$SECONDS" -lt "$deadline" ]; do [ "$(field "$1" STATE)" = "$2" ] && return 0; sleep 0.2; done
  return 1
}

timeout 30 wineserver -w 2>/dev/null  # the server of the tests before, if it still ends
wineserver -p || { fail "the wineserver could not be made persistent"; exit "$failures"; }
# Services of an earlier run that ended early are removed before and after.
remove_all() { for n in qh7421d-gateway-line qh7421d-gateway-noport; do sc stop "$n"; sc delete "$n"; done >/dev/null; }
remove_all
trap 'remove_all; wineserver -k 2>/dev/null' EXIT

dir="$out/gw dir"; mkdir -p "$dir"
cat >"$dir/line.toml" <<TOML
[line]
port = "COM1"
baud = 19200
interval_ms = 200
[[device]]
address = 1
name = "chamber"
[csv]
file = '$(win "$dir/line.csv")'
TOML
name=qh7421d-gateway-line
said="$(cli gateway --install-service "$(win "$dir/line.toml")")"; code=$?
check "--install-service registers $name (exit $code: $said)" test "$code" -eq 0 -a -n "$(grep -F "$name" <<<"$said")"
cli gateway --install-service "$(win "$dir/line.toml")" >/dev/null; code=$?
check "a second --install-service is refused (exit $code: $(tr -d '\r' <"$out/cli.err"))" \
  test "$code" -eq 2 -a -n "$(grep 'installed already' "$out/cli.err")"

started=$SECONDS
sc start "$name" >/dev/null
until_state "$name" 4 15
check "sc start: $name is RUNNING (state $(field "$name" STATE))" test "$(field "$name" STATE)" = 4
rows() { cat "$dir/line.csv" 2>/dev/null | grep -c ',answered,'; }
deadline=$((SECONDS + 20))
while [ "$(rows)" -lt 5 ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
check "the service logs readings to its CSV ($(rows) answered rows $((SECONDS - started)) s after the start)" test "$(rows)" -ge 5

sc stop "$name" >/dev/null
until_state "$name" 1 25
check "sc stop: STOPPED with exit code 0 (state $(field "$name" STATE), exit $(field "$name" WIN32_EXIT_CODE))" \
  test "$(field "$name" STATE)" = 1 -a "$(field "$name" WIN32_EXIT_CODE)" = 0
check "the CSV is closed whole (its last line a full row with its line end)" \
  bash -c '[ "$(tail -c1 "$1" | od -An -c | tr -d " ")" = "\n" ] && tail -n1 "$1" | grep -q "^[0-9T:.Z-]*,1,2150,4000,21.50,40.00,answered,"' _ "$dir/line.csv"
log="$dir/line.log"
tr -d '\r' <"$log" >"$out/log.txt" 2>/dev/null
check "the log holds the start, the polling, the summary and the end, each with its time" \
  bash -c 'grep -q "^[0-9-]* [0-9:]* qh7421d-cli gateway: service qh7421d-gateway-line started" "$1" &&
           grep -q "^[0-9-]* [0-9:]* polling 1 device on COM1" "$1" && grep -q "^[0-9-]* [0-9:]* polls [0-9]*, answered" "$1" &&
           grep -q "service qh7421d-gateway-line stopped (exit code 0)" "$1"' _ "$out/log.txt"

# A start that fails: the SCM hears the exit code.
sed 's/"COM1"/"COM9"/' "$dir/line.toml" >"$dir/noport.toml"
cli gateway --install-service "$(win "$dir/noport.toml")" >/dev/null
sc start qh7421d-gateway-noport >/dev/null
until_state qh7421d-gateway-noport 1 15
check "a service whose port is missing: STOPPED, service-specific exit code 3 (win32 $(field qh7421d-gateway-noport WIN32_EXIT_CODE), $(field qh7421d-gateway-noport SERVICE_EXIT_CODE))" \
  test "$(field qh7421d-gateway-noport WIN32_EXIT_CODE)" = 1066 -a "$(field qh7421d-gateway-noport SERVICE_EXIT_CODE)" = 3
check "its log says why" grep -q "COM9" "$dir/noport.log"
cli gateway --remove-service "$(win "$dir/noport.toml")" >/dev/null

said="$(cli gateway --remove-service "$(win "$dir/line.toml")")"; code=$?
check "--remove-service removes $name (exit $code: $said)" test "$code" -eq 0 -a -z "$(sc query "$name" | grep STATE)"
cli gateway --remove-service "$(win "$dir/line.toml")" >/dev/null; code=$?
check "a second --remove-service is refused (exit $code: $(tr -d '\r' <"$out/cli.err"))" \
  test "$code" -eq 2 -a -n "$(grep 'no service' "$out/cli.err")"
echo "service checks took $((SECONDS)) s"
exit "$failures"
