#!/usr/bin/env bash
# Builds and runs the tool. When no device is mapped as a COM port under
# build/ports/, the simulated sensor is started and mapped as COM1; it stops
# when the window closes. Without a display the window runs on Xvfb.
# QH_BUILD_DIR picks another build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build="${QH_BUILD_DIR:-build}"
bash scripts/build.sh "$build"
bin="$PWD/$build"

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A first start gets COM1 at 19200, where the simulator is mapped.
if [ ! -e "$bin/comm.set" ]; then
  printf '1,19200\r\n' > "$bin/comm.set"
  echo "wrote $bin/comm.set for COM1 at 19200"
fi

mapped=""
for link in "$bin"/ports/COM*; do
  [ -e "$link" ] && mapped="$link" && break   # -e follows links: a live device
done
if [ -z "$mapped" ]; then
  mkdir -p "$bin/ports"
  "$bin/qh7421d-sim" --link "$bin/ports/COM1" >/dev/null &
  pids+=($!)
  for _ in $(seq 50); do [ -e "$bin/ports/COM1" ] && break; sleep 0.1; done
  if [ -e "$bin/ports/COM1" ]; then
    echo "simulated QH7421D sensor mapped as COM1"
  else
    echo "warning: the simulated sensor did not start; COM1 stays unmapped" >&2
  fi
else
  echo "using the device mapped as $(basename "$mapped")"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  display=":${QH_XVFB_DISPLAY:-99}"
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY="$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  echo "no display found: running the window on the virtual display $DISPLAY (Xvfb)"
fi

# Not exec: the simulator and Xvfb are stopped when the window closes.
"$bin/qh7421d"
