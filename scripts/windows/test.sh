#!/usr/bin/env bash
# Cross-builds the Windows programs (scripts/windows/build.sh, build-win/)
# and runs their CTest tests under Wine (tests/windows), with the Linux
# simulator behind Wine's COM1 as the fixture:
#   win.line_tests   the Win32 line and the window's control (GoogleTest)
#   win.cli.*        the Linux CLI's case tables run against qh7421d-cli.exe,
#                    and what only the Windows CLI shows (cli-checks.sh),
#                    the gateway as a Windows service (service-check.sh)
#   win.window       the window on Xvfb (test-window.sh)
# The simulator and the case tables come from a Linux build of this source:
# build-test/ (made here when it lacks them). A throwaway Wine prefix lives
# in build-win/wine-prefix; screenshots go to build-win/screenshots/.
set -uo pipefail
cd "$(dirname "$0")/../.."
out="$PWD/build-win"
host="$PWD/build-test"
bash scripts/install-deps.sh
if [ ! -x "$host/qh7421d-sim" ] || [ ! -x "$host/tests/cli_process_tests" ]; then
  bash scripts/build.sh build-test -DQH_TESTS=ON -- qh7421d-sim cli_process_tests qh7421d-cli >/dev/null ||
    { echo "test.sh: the Linux simulator and CLI tests could not be built" >&2; exit 1; }
fi
QH_HOST_BUILD="$host" bash scripts/windows/build.sh "$out" >/dev/null ||
  { echo "test.sh: the Windows build failed" >&2; exit 1; }
ctest --test-dir "$out" --output-on-failure --timeout 600
