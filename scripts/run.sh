#!/usr/bin/env bash
# Builds and runs the tool. When no device that is present is mapped as a COM
# port under build/ports/, the simulated sensor is started and mapped as the
# first free COMn; it stops when the window closes. Mappings it did not make
# are left as they are. Without a display the window runs on Xvfb.
# QH_BUILD_DIR picks another build folder (default: build). Only the window
# and the simulator are built there; the tests have their own build folder
# (build-test/, scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
build="${QH_BUILD_DIR:-build}"
start=$SECONDS
echo "building the window and the simulated sensor in $build/ (the first time takes a few minutes)..."
# Ninja's progress: steps done of all, on one line in a terminal.
export NINJA_STATUS="[%p %f/%t] "
bash scripts/build.sh "$build" -DQH_TESTS=OFF -- qh7421d qh7421d-sim
echo "built in $((SECONDS - start)) s"
bin="$PWD/$build"

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# shellcheck source=scripts/port_choice.sh
source scripts/port_choice.sh
choose_port "$bin"
[ -z "$sim_pid" ] || pids+=("$sim_pid")
first_start_settings "$bin" "$chosen_port"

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
