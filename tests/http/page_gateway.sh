#!/usr/bin/env bash
# The status page in headless Chromium against the gateway on a simulated bus
# of three sensors, one of them named with markup, polled every second:
#   bash tests/http/page_gateway.sh CLI SIM [OUTDIR]
set -euo pipefail
cli="$1"; sim="$2"; out="${3:-$(mktemp -d /tmp/qh-page-XXXXXX)}"
work="$(mktemp -d)"
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
"$sim" --address 1,2,3 --seed 3 >"$work/sim.out" 2>"$work/sim.err" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/sim.out" ] && break; sleep 0.05; done
pty="$(head -n1 "$work/sim.out")"
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
cat >"$work/bus.toml" <<CONF
[line]
port = "$pty"
baud = 9600
interval_ms = 1000

[[device]]
address = 1
name = "Cold room"

[[device]]
address = 2
name = "<script>window.pwned=1</script>"

[[device]]
address = 3

[http]
listen = "127.0.0.1:$port"
CONF
"$cli" gateway "$work/bus.toml" >"$work/gateway.out" 2>"$work/gateway.err" &
pids+=($!)
for _ in $(seq 100); do
  curl -sf -o /dev/null "http://127.0.0.1:$port/api/v1/devices" && break
  sleep 0.1
done
QH_PAGE_INTERVAL=1 python3 "$(dirname "$0")/page_test.py" "http://127.0.0.1:$port/" "$out" ||
  { echo "--- gateway's log"; cat "$work/gateway.err"; exit 1; }
