#!/usr/bin/env bash
# The fixture of the Windows tests (tests/windows, CTest): a Wine prefix
# ($WINEPREFIX) whose COM1 leads through the link STATE/com1 to the Linux
# simulator on a pseudo-terminal, answering only at 19200 baud (so every
# answer also shows that the rate was set through Wine) with 21.50 °C and
# 40.00 %. Its log is STATE/sim.err. Tests may point the link at simulators
# of their own (tests/cli/sim_line.h) and point it back.
#   com1-fixture.sh start STATE SIM   makes the prefix if needed, starts SIM
#   com1-fixture.sh stop STATE        stops the simulator and the wineserver
# Wine's COM1 mapping lives in the prefix's registry: no CTest property can
# set it, hence this script.
set -uo pipefail
action="${1:?usage: com1-fixture.sh start STATE SIM | stop STATE}"
state="${2:?usage: com1-fixture.sh start STATE SIM | stop STATE}"
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
die() { echo "com1-fixture: $*" >&2; exit 1; }

stop() {
  [ -f "$state/sim.pid" ] && kill "$(cat "$state/sim.pid")" 2>/dev/null
  rm -f "$state/sim.pid"
  wineserver -k 2>/dev/null; wineserver -w 2>/dev/null
  return 0
}
[ "$action" = stop ] && { stop; exit 0; }
[ "$action" = start ] || die "unknown action '$action'"
sim="${3:?usage: com1-fixture.sh start STATE SIM}"
[ -x "$sim" ] || die "no simulator at $sim"
mkdir -p "$state"
stop

# The simulator outlives this script: detached, its output in files (a pipe
# to CTest would keep this test running until the simulator ends).
setsid "$sim" --baud 19200 --fixed --temp 21.50 --hum 40.00 --verbose \
  >"$state/sim.out" 2>"$state/sim.err" </dev/null &
echo $! >"$state/sim.pid"
for _ in $(seq 100); do [ -s "$state/sim.out" ] && break; sleep 0.1; done
pty="$(head -n1 "$state/sim.out")"
[ -e "$pty" ] || die "the simulator gave no terminal"
ln -sfn "$pty" "$state/com1"
echo "simulator on $pty, COM1 leads to it through $state/com1"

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
mapped=""
for attempt in 1 2 3; do
  wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$state/com1" /f >/dev/null 2>&1
  wineserver -w 2>/dev/null   # the mapping counts from the next start
  grep -qF "\"COM1\"=\"$state/com1\"" "$WINEPREFIX/system.reg" && { mapped=yes; break; }
  echo "COM1 not mapped yet (attempt $attempt)"
done
[ -n "$mapped" ] || die "Wine's COM1 could not be mapped to $state/com1"


