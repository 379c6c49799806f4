#!/usr/bin/env bash
# The package's programs as installed: unpacked with dpkg-deb -x into a
# temporary root and run from there.
# 1. The simulator answers a measurement query; the CLI reads and lists it,
#    its mappings in the user's ~/.config/qh7421d (root's too), never
#    beside the installed program.
# 2. The window starts on the offscreen platform, reads comm.set there and
#    opens the simulator's port.
# 3. As an unprivileged user whose program folder is not writable (needs
#    root; on Xvfb, driven with xdotool): the first start shows the message
#    for a missing comm.set, "保存设置" writes ~/.config/qh7421d/comm.set, a
#    query reaches the simulator, and the next start reads the saved file.
# Usage: test_installed.sh PACKAGE.deb
set -uo pipefail
deb="$(realpath "$1")"
work="$(mktemp -d)"
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  # The windows are killed, so their ports' lock files stay behind (stale,
  # harmless): they are named after the ports' paths below $work.
  rm -f /var/lock/"LCK..${work//\//_}"_* /run/lock/"LCK..${work//\//_}"_* 2>/dev/null
  # And under the simulators' devices, locked behind the ports/COMn links.
  local dev
  for dev in "${device:-}" "${sim_device:-}"; do
    [ -n "$dev" ] || continue
    dev="${dev#/dev/}"
    rm -f /var/lock/"LCK..${dev//\//_}" /run/lock/"LCK..${dev//\//_}" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# wait_for SECONDS COMMAND...: polls until COMMAND succeeds; false on time-out.
wait_for() {
  local tenths=$(($1 * 10)); shift
  for _ in $(seq "$tenths"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# holds_open PID DEVICE: the process has DEVICE open.
holds_open() {
  local fd
  for fd in /proc/"$1"/fd/*; do [ "$(readlink "$fd")" == "$2" ] && return 0; done
  return 1
}

root="$work/root"
dpkg-deb -x "$deb" "$root" || { echo "FAIL: cannot unpack $deb" >&2; exit 1; }
bin="$root/usr/bin"
for program in qh7421d qh7421d-cli qh7421d-sim; do
  [ -x "$bin/$program" ] || fail "$program is not in /usr/bin of the package"
done

# The settings of this user (root in CI, who may write into $bin too).
export XDG_CONFIG_HOME="$work/config"
settings="$XDG_CONFIG_HOME/qh7421d"

# --- 1. the simulator answers ---
sim_log="$work/sim1.txt"
"$bin/qh7421d-sim" --fixed --link "$settings/ports/COM1" >"$work/sim1.out" 2>"$sim_log" &
pids+=($!)
if wait_for 10 test -e "$settings/ports/COM1"; then
  device="$(head -n 1 "$work/sim1.out")"
  stty -F "$device" raw -echo 19200 2>/dev/null
  exec 3<>"$device"
  printf '\x01\x03\x00\x00\x00\x02\xC4\x0B' >&3
  reply="$(timeout 5 head -c 9 <&3 | od -An -tx1 | tr -s ' \n' ' ')"
  exec 3>&-
  if [ "$reply" == " 01 03 04 09 e2 11 94 54 66 " ]; then pass "the installed simulator answers"; else fail "simulator reply: '$reply'"; fi
else
  fail "the installed simulator did not link its port"
fi

# The installed CLI reads it through the same mapping, and lists it.
if [ -n "${device:-}" ]; then
  cli_reply="$(timeout 20 "$bin/qh7421d-cli" read --port COM1 --baud 19200 2>&1)"
  if [ "$cli_reply" == "temperature 25.30 °C  humidity 45.00 %" ]; then pass "the installed CLI reads the simulator"
  else fail "qh7421d-cli read: '$cli_reply'"; fi
  if timeout 20 "$bin/qh7421d-cli" ports | grep -qF "COM1   present            ports/COM1 -> $device"; then
    pass "the installed CLI lists the mapping"
  else
    fail "qh7421d-cli ports: $(timeout 20 "$bin/qh7421d-cli" ports 2>&1 | head -n 3)"
  fi
  if timeout 20 "$bin/qh7421d-cli" ports map COM5 "$device" >/dev/null 2>&1 &&
     [ "$(readlink "$settings/ports/COM5")" == "$device" ] && [ ! -e "$bin/ports" ]; then
    pass "the installed CLI maps a port into the user's folder, not beside itself"
  else
    fail "ports map COM5: $(ls -l "$settings/ports" "$bin/ports" 2>&1 | head -n 5)"
  fi
  # A logged run drawn as a chart: the installed CLI finds its chart module.
  if timeout 30 "$bin/qh7421d-cli" poll --port COM1 --baud 19200 --interval 50 --count 20 \
       --csv "$work/run.csv" --plot "$work/run.png" >/dev/null 2>&1 &&
     timeout 30 "$bin/qh7421d-cli" plot "$work/run.csv" -o "$work/plot.svg" >/dev/null 2>&1 &&
     [ -s "$work/run.png" ] && [ -s "$work/plot.svg" ]; then
    pass "the installed CLI logs a run and draws its chart"
  else
    fail "qh7421d-cli poll --plot / plot: $(timeout 30 "$bin/qh7421d-cli" plot "$work/run.csv" -o "$work/plot.svg" 2>&1 | head -n 3)"
  fi
fi

# A tcp:// line through ser2net: the installed programs find the network
# lines' module in their library folder.
if [ -n "${device:-}" ] && command -v ser2net >/dev/null; then
  source "$(dirname "$0")/../support/ser2net_line.sh"
  ser2net_start "$work" "$device"; listening=$?
  pids+=($ser2net_pid)
  if [ "$listening" -eq 0 ]; then
    net_reply="$(timeout 20 "$bin/qh7421d-cli" read --port "tcp://127.0.0.1:$ser2net_port" --baud 19200 2>&1)"
    if [ "$net_reply" == "temperature 25.30 °C  humidity 45.00 %" ]; then pass "the installed CLI reads the simulator over tcp://"
    else fail "qh7421d-cli read over tcp://: '$net_reply'"; fi
  else
    fail "ser2net did not listen: $(cat "$work/ser2net.log")"
  fi
  # Ended here: the window's part below waits for its own children.
  kill "$ser2net_pid" 2>/dev/null
  wait "$ser2net_pid" 2>/dev/null
fi

# --- 1b. the gateway service: unit, its user, the example configuration ---
unit="$root/usr/lib/systemd/system/qh7421d-gateway@.service"
example="$root/usr/share/doc/qh7421d/examples/gateway.toml"
if [ -f "$unit" ] && [ -f "$root/usr/lib/sysusers.d/qh7421d.conf" ] && [ -f "$example" ]; then
  pass "the package holds the gateway unit, its sysusers.d entry and the example configuration"
else
  fail "the gateway unit, sysusers.d entry or example configuration is missing"
fi
if command -v systemd-analyze >/dev/null && [ -f "$unit" ]; then
  # The installed unit, running the unpacked program.
  sed "s|/usr/bin/qh7421d-cli|$bin/qh7421d-cli|" "$unit" >"$work/qh7421d-gateway@line1.service"
  if out="$(systemd-analyze verify --man=no "$work/qh7421d-gateway@line1.service" 2>&1)" && [ -z "$out" ]; then
    pass "systemd-analyze verify passes on the installed unit"
  else
    fail "systemd-analyze verify: $out"
  fi
fi
udev_example="$root/usr/share/doc/qh7421d/examples/99-qh7421d-ftdi-latency.rules"
if grep -q '^ACTION=="add", SUBSYSTEM=="usb-serial", DRIVER=="ftdi_sio", ATTR{latency_timer}="1"$' "$udev_example" 2>/dev/null; then
  pass "the package holds the example udev rule for FTDI adapters' latency timer"
else
  fail "the example udev rule is missing from /usr/share/doc/qh7421d/examples/"
fi
# The monitoring: Prometheus' alerting rules as promtool reads them, and the
# Grafana dashboard's JSON with the gateway's series in it.
monitoring="$root/usr/share/qh7421d/monitoring"
if [ -f "$monitoring/qh7421d.rules.yml" ] && [ -f "$monitoring/qh7421d-dashboard.json" ]; then
  pass "the package holds the alerting rules and the dashboard in /usr/share/qh7421d/monitoring/"
  if ! command -v promtool >/dev/null; then
    :
  elif out="$(promtool check rules "$monitoring/qh7421d.rules.yml" 2>&1)"; then
    pass "promtool check rules passes on the installed rules"
  else
    fail "promtool check rules on the installed rules: $out"
  fi
  if jq -e '[.panels[].id] | length > 10 and length == (unique | length)' "$monitoring/qh7421d-dashboard.json" >/dev/null 2>&1 &&
     grep -q 'qh7421d_temperature_celsius' "$monitoring/qh7421d-dashboard.json"; then
    pass "the installed dashboard is JSON with its panels"
  else
    fail "the installed dashboard is not JSON with unique panel ids: $(jq . "$monitoring/qh7421d-dashboard.json" 2>&1 | head -n 3)"
  fi
else
  fail "the alerting rules or the dashboard is missing from /usr/share/qh7421d/monitoring/"
fi
# The example is usable as it stands, but for its password file and its
# port: --check refuses a /dev/ttyUSB0 this machine does not have, so a
# device that is always there stands in for it.
grep -v '^password_file' "$example" >"$work/example.toml" 2>/dev/null
if [ ! -e /dev/ttyUSB0 ]; then
  if out="$(timeout 20 "$bin/qh7421d-cli" gateway --check "$work/example.toml" 2>&1)"; then
    fail "gateway --check took the example's /dev/ttyUSB0, which this machine does not have"
  elif [[ "$out" == *"cannot open /dev/ttyUSB0: missing (no such device)"* ]]; then
    pass "gateway --check refuses a port that is not there"
  else
    fail "gateway --check on a missing port said: $out"
  fi
fi
sed -i 's|^port = "/dev/ttyUSB0"|port = "/dev/null"|' "$work/example.toml"
if out="$(timeout 20 "$bin/qh7421d-cli" gateway --check "$work/example.toml" 2>&1)"; then
  pass "the installed example configuration is usable"
else
  fail "qh7421d-cli gateway --check on the example: $out"
fi

# --- 2. the window on the offscreen platform reads comm.set and opens COM1 ---
printf '1,19200\r\n' > "$settings/comm.set"
QT_QPA_PLATFORM=offscreen "$bin/qh7421d" >"$work/window1.txt" 2>&1 &
window=$!
pids+=($window)
if wait_for 15 holds_open "$window" "$device"; then
  pass "the installed window read comm.set and opened the simulator's port"
else
  fail "the installed window did not open $device (log: $(head -c 500 "$work/window1.txt"))"
fi
kill "$window" 2>/dev/null
rm -f "$settings/comm.set"
kill "${pids[0]}" 2>/dev/null
wait 2>/dev/null
pids=()

# --- 3. an unprivileged user: settings in ~/.config/qh7421d ---
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: running the window as another user needs root"
  [ "$failures" -eq 0 ] && exit 0 || exit 1
fi
user_name=nobody
uid="$(id -u "$user_name")" && gid="$(id -g "$user_name")" || { fail "no user $user_name"; exit 1; }
home="$work/home"
mkdir -p "$home"
chown "$uid:$gid" "$home"
# exec: run in the background, $! is the program itself.
as_user() { exec setpriv --reuid="$uid" --regid="$gid" --clear-groups -- env -i HOME="$home" PATH=/usr/bin:/bin \
  DISPLAY="$DISPLAY" LANG=C.UTF-8 "$@"; }
config="$home/.config/qh7421d"

display=":$((90 + RANDOM % 9))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
wait_for 10 xdpyinfo || fail "Xvfb did not start on $display"

# The user's own simulator on their COM1. Address 2: after a failed start-up
# the window's station box keeps its "2" until comm.set has been read.
start_sim() {
  as_user "$bin/qh7421d-sim" --fixed --verbose --address "$1" --link "$config/ports/COM1" >/dev/null 2>"$work/sim3.txt" &
  sim=$!
  pids+=($sim)
  wait_for 10 test -e "$config/ports/COM1" || fail "the simulator did not link $config/ports/COM1"
}
start_sim 2

# find_window NAME SECONDS: the id of a visible window with that title.
find_window() { timeout "$2" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
# The sleeps give a loaded machine time to draw what the next step uses.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 1; }
# No window manager: focus the message box by hand, then close it with Return.
press_return() { xdotool windowfocus --sync "$1" 2>/dev/null; xdotool key Return; sleep 0.5; }

start_window() {
  as_user "$bin/qh7421d" >"$work/window-$1.txt" 2>&1 &
  window=$!
  pids+=($window)
}

start_window first
box="$(find_window 'KWPN系统出错提示' 20)"
if [ -n "$box" ]; then
  pass "a first start shows the message for a missing comm.set"
  press_return "$box"
else
  fail "no start-up message on a first start"
fi
main="$(find_window 'QH7421D' 20)"
[ -n "$main" ] || fail "the window did not appear"
if [ -n "$main" ]; then
  click "$main" 84 26                      # the port list: drop it down
  xdotool key Return; sleep 1              # pick the first entry, COM1
  click "$main" 340 27                     # "保存设置"
  saved="$(find_window '系统提示' 10)"
  [ -n "$saved" ] && press_return "$saved"
  if [ "$(od -An -c "$config/comm.set" 2>/dev/null | tr -s ' ')" == " 1 , 1 9 2 0 0 \r \n" ]; then
    pass "保存设置 wrote $config/comm.set"
  else
    fail "comm.set in the user's folder: '$(od -An -c "$config/comm.set" 2>&1)'"
  fi
  [ ! -e "$bin/comm.set" ] || fail "comm.set was written beside the installed program"
  click "$main" 450 116                    # "单次"
  if wait_for 5 grep -q "request 02 03 00 00 00 02 C4 38 -> 02 03 04" "$work/sim3.txt"; then
    pass "the window's query reached the simulator and was answered"
  else
    fail "no query from the window: $(cat "$work/sim3.txt")"
  fi
fi
kill "$window" 2>/dev/null
wait "$window" 2>/dev/null
# A killed window leaves its terminal exclusive while the simulator holds it
# open (only a window closed by the user lets go of it): a new simulator.
kill "$sim" 2>/dev/null
wait "$sim" 2>/dev/null
start_sim 1

start_window second
main="$(find_window 'QH7421D' 20)"
if [ -n "$main" ] && [ -z "$(find_window 'KWPN系统出错提示' 1)" ]; then
  pass "the next start read the saved comm.set: no start-up message"
else
  fail "the next start did not come up without a message"
fi
sim_device="$(readlink "$config/ports/COM1")"
if wait_for 10 holds_open "$window" "$sim_device"; then
  pass "the next start opened the saved port"
else
  fail "the next start did not open $sim_device"
fi
if [ -n "$main" ]; then
  click "$main" 450 116                    # "单次", at the saved port and station 1
  if wait_for 5 grep -q "request 01 03 00 00 00 02 C4 0B -> 01 03 04" "$work/sim3.txt"; then
    pass "after the next start a query reaches the saved port"
  else
    fail "no query after the next start: $(cat "$work/sim3.txt")"
  fi
fi
import -display "$display" -window root "$work/shot.png" 2>/dev/null && [ -n "${QH_KEEP_SHOT:-}" ] && cp "$work/shot.png" "$QH_KEEP_SHOT"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) of the installed programs failed" >&2
  exit 1
fi
echo "installed programs: all checks passed"
