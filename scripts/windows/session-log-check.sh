#!/usr/bin/env bash
# The log the window wrote under Wine (win_window_tests, WindowSystemMenu)
# read back on Linux: the CLI's reader takes every row, and plot charts it.
#   session-log-check.sh LINUX_CLI SHOTS   Exit status: the number of failures.
set -uo pipefail
cli="${1:?usage: session-log-check.sh LINUX_CLI SHOTS}"
shots="${2:?usage: session-log-check.sh LINUX_CLI SHOTS}"
log="$shots/session-log.csv"
failures=0
check() {  # check NAME COMMAND...: passes when the command succeeds
  local name="$1"; shift
  if "$@"; then echo "PASS  $name"; else echo "FAIL  $name"; failures=$((failures + 1)); fi
}

[ -s "$log" ] || { echo "FAIL  no log from the window in $log"; exit 1; }
rows="$(tail -n +2 "$log" | tr -d '\r' | grep -c ',answered,' || true)"
check "the window's log holds its answered readings ($rows rows)" test "$rows" -ge 3
rm -f "$shots/session-log.png"
QT_QPA_PLATFORM=offscreen "$cli" plot --output "$shots/session-log.png" "$log" >/dev/null 2>"$shots/session-log.err"; code=$?
check "plot on Linux reads every row of it and draws it (exit $code$(head -c 200 "$shots/session-log.err"))" \
  test "$code" -eq 0 -a ! -s "$shots/session-log.err" -a "$(identify -format '%m' "$shots/session-log.png" 2>/dev/null)" = "PNG"
exit "$failures"
