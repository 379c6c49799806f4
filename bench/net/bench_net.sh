#!/usr/bin/env bash
# Reads over tcp:// through ser2net on loopback against reads of the same
# simulator on its local pseudo-terminal (wall time, interleaved in one run),
# then polls every 50 ms over tcp:// for --seconds. Prints figures; asserts
# nothing. Usage: bench_net.sh [BUILD_DIR] [--reads N] [--seconds S]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"; shift || true
reads=50; seconds=30
while [ $# -gt 0 ]; do
  case "$1" in
    --reads) reads="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
command -v ser2net >/dev/null || { echo "ser2net is needed (apt-get install ser2net)" >&2; exit 2; }

dir="$(mktemp -d)"
sim_pid=""; ser2net_pid=""
# Both are ended whatever wait says: under set -e a killed child's status
# would end the trap before the simulator is stopped.
cleanup() {
  local pid
  for pid in $ser2net_pid $sim_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$dir"
}
trap cleanup EXIT

# The simulator at 19200 baud, pacing its replies as a real line would.
"$build/qh7421d-sim" --pace 19200 > "$dir/sim.out" &
sim_pid=$!
until [ -s "$dir/sim.out" ]; do sleep 0.05; done
pty="$(head -n1 "$dir/sim.out")"

source "$(dirname "$0")/../../tests/support/ser2net_line.sh"
ser2net_start "$dir" "$pty" || { cat "$dir/ser2net.log" >&2; exit 1; }

cli="$build/qh7421d-cli"
now() { date +%s.%N; }
local_s=0; tcp_s=0
for _ in $(seq "$reads"); do
  t0=$(now); "$cli" read --port "$pty" --baud 19200 > /dev/null; t1=$(now)
  "$cli" read --port "tcp://127.0.0.1:$ser2net_port" --baud 19200 > /dev/null; t2=$(now)
  local_s=$(awk "BEGIN{print $local_s + $t1 - $t0}"); tcp_s=$(awk "BEGIN{print $tcp_s + $t2 - $t1}")
done
printf 'read, %d each, interleaved: local pseudo-terminal %.1f ms, tcp:// via ser2net %.1f ms per read (ratio %.2f)\n' \
  "$reads" "$(awk "BEGIN{print $local_s * 1000 / $reads}")" "$(awk "BEGIN{print $tcp_s * 1000 / $reads}")" \
  "$(awk "BEGIN{print $tcp_s / $local_s}")"

"$cli" poll --port "tcp://127.0.0.1:$ser2net_port" --baud 19200 --interval 50 --duration "${seconds}s" > /dev/null 2> "$dir/poll.err"
answered=$(sed -n 's/.*answered \([0-9]*\).*/\1/p' "$dir/poll.err" | head -1)
expected=$((seconds * 20))
printf 'poll every 50 ms over tcp:// for %d s: %s\n' "$seconds" "$(head -1 "$dir/poll.err")"
printf '  %s of %d planned polls answered (%.1f %%); %s\n' "$answered" "$expected" \
  "$(awk "BEGIN{print $answered * 100 / $expected}")" "$(grep rate: "$dir/poll.err")"
