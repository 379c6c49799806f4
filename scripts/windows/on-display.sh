#!/usr/bin/env bash
# Runs a command under Wine on a virtual display of its own: Wine gives a
# window its system menu only where there is a display. A CTest wrapper of
# the cross build's window tests (tests/windows).
#   on-display.sh COMMAND...   Exit status: the command's.
set -uo pipefail
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$display"
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; kill $xvfb 2>/dev/null; wait 2>/dev/null' EXIT
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# A wineserver left from earlier runs has a desktop without this display.
wineserver -k 2>/dev/null; wineserver -w 2>/dev/null
"$@"
