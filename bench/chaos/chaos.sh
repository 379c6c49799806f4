#!/usr/bin/env bash
# A bad day for two gateways, and an account of every poll at the end.
#   gateway a: ten simulated sensors on a local pseudo-terminal, its clock
#              (libfaketime) passing midnight, its CSV folder on a small
#              tmpfs that fills up for a while
#   gateway b: ten more behind ser2net (tcp://), which is killed and started
#              again; the gateway is stopped (SIGSTOP) longer than its watchdog
#   both:      daily CSV files and MQTT (QoS 1) to a local Mosquitto, which is
#              restarted; sensors fall silent or answer with bad CRCs for a while;
#              each serves HTTP, scraped twice a second, its events read throughout
# Each gateway runs as systemd would run it (restarted 5 s after a failure,
# NOTIFY_SOCKET and WATCHDOG_USEC set). The faults come on a schedule drawn
# from --seed, once in every cycle of 10 minutes (4 minutes with --quick).
# At the end every poll is accounted for, and the figures are printed.
#   chaos.sh [BUILD_DIR] [--quick] [--seconds S] [--seed N] [--keep DIR]
# Exit status: the number of accounts that do not add up. The tmpfs needs
# root; without it the full disk is left out, and said so.
set -uo pipefail
build="$(cd "${1:-build}" && pwd)"; [ $# -gt 0 ] && shift
seconds=3600; cycle=600; seed=1; keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) seconds=240; cycle=240; shift ;;
    --seconds) seconds="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --keep) keep="$2"; shift 2 ;;
    *) echo "chaos.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
for tool in mosquitto mosquitto_sub ser2net faketime socat curl; do
  PATH="$PATH:/usr/sbin" command -v "$tool" >/dev/null ||
    { echo "chaos.sh: $tool is needed (bash scripts/install-deps.sh)" >&2; exit 2; }
done
export PATH="$PATH:/usr/sbin"
cli="$build/qh7421d-cli"; sim="$build/qh7421d-sim"
[ -x "$cli" ] && [ -x "$sim" ] || { echo "chaos.sh: no qh7421d-cli and qh7421d-sim in $build" >&2; exit 2; }

if [ -n "$keep" ]; then rm -rf "$keep"; mkdir -p "$keep"; work="$(cd "$keep" && pwd)"; else work="$(mktemp -d)"; fi
interval=1000; watchdog_s=3; restart_s=5
started="$(date +%s)"
now() { echo $(( $(date +%s) - started )); }
say() { printf '%5ss  %s\n' "$(now)" "$*"; }

pids=()
stopping="$work/stopping"
cleanup() {
  touch "$stopping"
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  mountpoint -q "$work/a-csv" 2>/dev/null && umount "$work/a-csv"
  [ -n "$keep" ] || rm -rf "$work"
}
trap cleanup EXIT

# --- the schedule, drawn from the seed ----------------------------------------
RANDOM="$seed"
cycles=$(( (seconds + cycle - 1) / cycle ))
jitter() { echo $(( RANDOM % ($1 + 1) )); }  # 0 to $1 seconds
window=$(( cycle / 8 ))                       # how long a sensor misbehaves, a disk stays full
declare -a faults=()                          # "second what" lines
sim_a=(); sim_b=()
for ((c = 0; c < cycles; c++)); do
  base=$(( c * cycle ))
  t=$(( base + cycle * 10 / 100 + $(jitter 10) )); faults+=("$t ser2net-stop" "$(( t + 10 + $(jitter 20) )) ser2net-start")
  t=$(( base + cycle * 30 / 100 + $(jitter 10) )); faults+=("$t broker-stop" "$(( t + 5 + $(jitter 10) )) broker-start")
  t=$(( base + cycle * 50 / 100 + $(jitter 10) )); faults+=("$t disk-full" "$(( t + window )) disk-free")
  t=$(( base + cycle * 75 / 100 + $(jitter 10) )); faults+=("$t stop-b" "$(( t + 2 * watchdog_s )) cont-b")
  t=$(( base + cycle * 20 / 100 + $(jitter 10) )); sim_a+=(--silent "$(( 1 + RANDOM % 10 ))@$(( t * 1000 ))-$(( (t + window) * 1000 ))")
  t=$(( base + cycle * 60 / 100 + $(jitter 10) )); sim_a+=(--corrupt "$(( 1 + RANDOM % 10 ))@$(( t * 1000 ))-$(( (t + window) * 1000 ))")
  t=$(( base + cycle * 40 / 100 + $(jitter 10) )); sim_b+=(--silent "$(( 11 + RANDOM % 10 ))@$(( t * 1000 ))-$(( (t + window) * 1000 ))")
  t=$(( base + cycle * 85 / 100 + $(jitter 10) )); sim_b+=(--corrupt "$(( 11 + RANDOM % 10 ))@$(( t * 1000 ))-$(( (t + window) * 1000 ))")
done
# Gateway a's clock passes midnight (UTC) 40 % into the first cycle.
midnight_at=$(( cycle * 40 / 100 ))
day_start=$(( (started + 86400) / 86400 * 86400 ))
clock_offset=$(( day_start - started - midnight_at ))
root_disk=yes; [ "$(id -u)" -eq 0 ] || root_disk=""

# --- the broker and the subscriber --------------------------------------------
source "$(dirname "$0")/../../tests/support/ser2net_line.sh"  # ser2net_listening, ser2net_start
broker_port=$((20000 + RANDOM % 40000))
while ser2net_listening "$broker_port"; do broker_port=$((20000 + RANDOM % 40000)); done
mkdir -p "$work/broker"
cat >"$work/broker.conf" <<CONF
listener $broker_port 127.0.0.1
allow_anonymous true
persistence true
persistence_location $work/broker/
autosave_interval 1
CONF
# Run as root, the broker would drop to its own user, which cannot write the
# work folder: it then keeps nothing across a restart, and a subscriber's
# session with its queued messages is lost with it.
[ "$(id -u)" -ne 0 ] || echo "user root" >>"$work/broker.conf"
broker_pid=""
broker_start() {
  mosquitto -c "$work/broker.conf" >>"$work/broker.log" 2>&1 &
  broker_pid=$!; pids+=("$broker_pid")
  for _ in $(seq 100); do grep -q "$(printf ':%04X 00000000:0000 0A' "$broker_port")" /proc/net/tcp && return 0; sleep 0.05; done
  return 1
}
broker_start || { echo "chaos.sh: the broker did not start" >&2; cat "$work/broker.log" >&2; exit 1; }
# A persistent session (-c): what arrives while the subscriber reconnects after
# a broker restart is kept for it.
mosquitto_sub -h 127.0.0.1 -p "$broker_port" -q 1 -c -i chaos-account -t 'chaos/+/+/state' -F '%t %p' \
  >"$work/messages.txt" 2>"$work/subscriber.log" &
pids+=($!)

# --- the sensors, ser2net and the gateways --------------------------------------
start_sim() {  # start_sim NAME ADDRESSES ARGS...: its terminal in NAME-sim.out
  local name="$1" addresses="$2"; shift 2
  "$sim" --address "$addresses" --seed "$seed" "$@" >"$work/$name-sim.out" 2>"$work/$name-sim.err" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/$name-sim.out" ] && break; sleep 0.05; done
}
start_sim a 1,2,3,4,5,6,7,8,9,10 "${sim_a[@]}"
start_sim b 11,12,13,14,15,16,17,18,19,20 "${sim_b[@]}"
pty_a="$(head -n1 "$work/a-sim.out")"
pty_b="$(head -n1 "$work/b-sim.out")"
ser2net_start "$work" "$pty_b" || { cat "$work/ser2net.log" >&2; exit 1; }
pids+=("$ser2net_pid")

mkdir -p "$work/a-csv" "$work/b-csv"
if [ -n "$root_disk" ]; then mount -t tmpfs -o size=4m tmpfs "$work/a-csv" || root_disk=""; fi
free_port() {  # a port nothing listens on, but the broker's and ser2net's
  local port=$((20000 + RANDOM % 40000))
  while ser2net_listening "$port" || [ "$port" = "$broker_port" ] || [ "$port" = "$ser2net_port" ]; do
    port=$((20000 + RANDOM % 40000)); done
  echo "$port"
}
http_a="$(free_port)"; http_b="$(free_port)"
while [ "$http_b" = "$http_a" ]; do http_b="$(free_port)"; done
config() {  # config NAME PORT FIRST_ADDRESS HTTP_PORT
  printf '[line]\nport = "%s"\nbaud = 9600\ninterval_ms = %s\n\n' "$2" "$interval"
  for ((d = $3; d < $3 + 10; d++)); do printf '[[device]]\naddress = %s\n' "$d"; done
  printf '\n[csv]\ndir = "%s"\n\n[mqtt]\nurl = "mqtt://127.0.0.1:%s/chaos/%s"\nclient_id = "chaos-%s"\nqueue = 100000\n' \
    "$work/$1-csv" "$broker_port" "$1" "$1"
  printf '\n[http]\nlisten = "127.0.0.1:%s"\n' "$4"
}
config a "$pty_a" 1 "$http_a" >"$work/a.toml"
config b "tcp://127.0.0.1:$ser2net_port" 11 "$http_b" >"$work/b.toml"

# The watchdog pings as the service manager would get them, counted each second.
listen() {  # listen NAME
  socat -u "UNIX-RECV:$work/$1.notify,unlink-early" "OPEN:$work/$1.pings,creat,append" 2>/dev/null &
  pids+=($!)
}
listen a; listen b
# As systemd runs the service: Restart=on-failure, RestartSec=5s; each start
# and end is written down (the gateway's own clock for a).
supervise() {  # supervise NAME [VARIABLE=VALUE...]
  local name="$1"; shift
  local n=0 rc
  while [ ! -e "$stopping" ]; do
    n=$((n + 1))
    env NOTIFY_SOCKET="$work/$name.notify" WATCHDOG_USEC=$((watchdog_s * 1000000)) TZ=UTC \
      "$@" "$cli" gateway "$work/$name.toml" 2>>"$work/$name.log" &
    echo $! >"$work/$name.pid"
    echo "start $n $(date +%s) $!" >>"$work/$name.runs"
    wait "$(cat "$work/$name.pid")"; rc=$?
    echo "end $n $(date +%s) $rc" >>"$work/$name.runs"
    [ "$rc" -eq 0 ] && break
    sleep "$restart_s"
  done
}
# libfaketime preloaded, not its wrapper: the pid is the gateway's own, for
# SIGTERM and the figures.
libfaketime="$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n1)"
[ -n "$libfaketime" ] || { echo "chaos.sh: no libfaketime.so.1 (Debian package faketime)" >&2; exit 2; }
supervise a LD_PRELOAD="$libfaketime" FAKETIME="+${clock_offset}s" FAKETIME_DONT_FAKE_MONOTONIC=1 &
pids+=($!)
supervise b &
pids+=($!)

# The pings counted every second; resident memory and open descriptors of each
# gateway every 10 s.
sample_pings() {
  while [ ! -e "$stopping" ]; do
    for name in a b; do echo "$(now) $name $(grep -o 'WATCHDOG=1' "$work/$name.pings" 2>/dev/null | wc -l)"; done >>"$work/pings.txt"
    sleep 1
  done
}
sample_figures() {
  while [ ! -e "$stopping" ]; do
    for name in a b; do
      pid="$(cat "$work/$name.pid" 2>/dev/null)"
      [ -n "$pid" ] && [ -d "/proc/$pid" ] || continue
      echo "$(now) $name $(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null) $(ls "/proc/$pid/fd" 2>/dev/null | wc -l)"
    done >>"$work/figures.txt"
    sleep 10
  done
}
# /metrics scraped twice a second, with the gateway's state (R, S, T: stopped)
# read before and after each scrape; the event stream read throughout, opened
# again whenever it ends.
state() { awk '{print $3}' "/proc/$1/stat" 2>/dev/null || echo gone; }
scrape() {  # scrape NAME PORT
  local pid before code after
  while [ ! -e "$stopping" ]; do
    pid="$(cat "$work/$1.pid" 2>/dev/null)"; before="$(state "$pid")"
    code="$(curl -s -o /dev/null -w '%{http_code}' --max-time 2 "http://127.0.0.1:$2/metrics")"
    echo "$(date +%s) $pid $before $code $(state "$pid")" >>"$work/$1.scrapes"
    sleep 0.5
  done
}
read_events() {  # read_events NAME PORT
  while [ ! -e "$stopping" ]; do
    curl -sN --max-time 600 "http://127.0.0.1:$2/api/v1/events" >>"$work/$1.events" 2>/dev/null
    sleep 0.5
  done
}
sample_pings & pids+=($!)
sample_figures & pids+=($!)
scrape a "$http_a" & pids+=($!)
scrape b "$http_b" & pids+=($!)
read_events a "$http_a" & pids+=($!)
read_events b "$http_b" & pids+=($!)

say "broker on $broker_port, HTTP on $http_a (a) and $http_b (b), gateway a on $pty_a (clock +${clock_offset}s: midnight at ${midnight_at}s), gateway b on tcp://127.0.0.1:$ser2net_port; $cycles cycle(s) of ${cycle}s, seed $seed"
[ -n "$root_disk" ] || say "not root: no tmpfs, so the full disk is left out"

# --- the faults -------------------------------------------------------------------
printf '%s\n' "${faults[@]}" | sort -n >"$work/schedule.txt"
while read -r at what; do
  [ "$at" -lt "$seconds" ] || continue
  while [ "$(now)" -lt "$at" ]; do sleep 0.2; done
  case "$what" in
    ser2net-stop) kill "$ser2net_pid" 2>/dev/null; wait "$ser2net_pid" 2>/dev/null; say "ser2net killed" ;;
    ser2net-start)
      ser2net -n -u -P "$work/ser2net.pid" -c "$work/ser2net.yaml" >>"$work/ser2net.log" 2>&1 &
      ser2net_pid=$!; pids+=("$ser2net_pid"); say "ser2net started again" ;;
    broker-stop) kill "$broker_pid" 2>/dev/null; wait "$broker_pid" 2>/dev/null; say "broker stopped" ;;
    broker-start) broker_start; say "broker started again" ;;
    disk-full)
      [ -n "$root_disk" ] || continue
      dd if=/dev/zero of="$work/a-csv/filler" bs=64k 2>/dev/null; say "gateway a's CSV folder full"
      echo "full $(date +%s)" >>"$work/disk.txt" ;;
    disk-free)
      [ -n "$root_disk" ] || continue
      rm -f "$work/a-csv/filler"; say "gateway a's CSV folder has room again"; echo "free $(date +%s)" >>"$work/disk.txt" ;;
    stop-b) kill -STOP "$(cat "$work/b.pid")"; echo "stop $(now)" >>"$work/stops.txt"; say "gateway b stopped (SIGSTOP)" ;;
    cont-b) kill -CONT "$(cat "$work/b.pid")"; echo "cont $(now)" >>"$work/stops.txt"; say "gateway b goes on (SIGCONT)" ;;
  esac
done <"$work/schedule.txt"
while [ "$(now)" -lt "$seconds" ]; do sleep 1; done

# --- the end: SIGTERM, as systemctl stop; the last readings reach the broker ------
touch "$stopping"
for name in a b; do kill -TERM "$(cat "$work/$name.pid")" 2>/dev/null; done
for _ in $(seq 200); do
  [ "$(grep -c '^end' "$work/a.runs")" -ge "$(grep -c '^start' "$work/a.runs")" ] &&
    [ "$(grep -c '^end' "$work/b.runs")" -ge "$(grep -c '^start' "$work/b.runs")" ] && break
  sleep 0.1
done
sleep 3  # the subscriber's last acknowledgements
say "stopped; accounting"

# --- the accounts ---------------------------------------------------------------
failures=0
account() {  # account OK TEXT
  if [ "$1" = yes ]; then echo "PASS  $2"; else echo "FAIL  $2"; failures=$((failures + 1)); fi
}
# The rows of a gateway, day files in order: time,device,...,outcome,rtt
rows() { for f in "$work/$1-csv"/*.csv; do [ -f "$f" ] && tail -n +2 "$f"; done; }
for name in a b; do
  first=1; [ "$name" = b ] && first=11
  rows "$name" >"$work/$name.rows"
  total="$(wc -l <"$work/$name.rows")"
  days="$(ls "$work/$name-csv"/*.csv 2>/dev/null | wc -l)"
  # In order, none twice, and in whole rounds of the ten devices: each run of
  # the gateway starts a round at the first device; only its last round may
  # be cut short (stopped, or the disk refused a row).
  read -r ordered twice broken < <(awk -F, -v first="$first" '
    { key = $1 "," $2; if (key in seen) twice++; seen[key] = 1
      if (prev != "" && $1 < prev) disorder++
      prev = $1
      want = (last == "" || last == first + 9) ? first : last + 1
      if ($2 != want && $2 != first) broken++
      last = $2 }
    END { print (disorder ? "no" : "yes"), twice + 0, broken + 0 }' "$work/$name.rows")
  runs="$(grep -c '^start' "$work/$name.runs")"
  # Polls the runs had time for: each run's rounds at the interval, from its
  # start to its end (a run under SIGSTOP catches up on its rounds).
  expected="$(awk -v iv="$interval" '/^start/ {s[$2] = $3} /^end/ {n += int(($3 - s[$2]) * 1000 / iv) * 10}
    END {print n + 0}' "$work/$name.runs")"
  account "$ordered" "gateway $name: $total rows in $days daily file(s), times in order across days"
  account "$([ "$twice" -eq 0 ] && echo yes || echo no)" "gateway $name: no poll logged twice ($twice)"
  account "$([ "$broken" -eq 0 ] && echo yes || echo no)" "gateway $name: every round holds its ten devices in order, over $runs run(s) ($broken breaks)"
  # Within one round of the whole runs' schedule (a second's start-up each).
  account "$([ "$total" -ge $((expected - 10 * runs * 2)) ] && [ "$total" -le $((expected + 10 * runs)) ] && echo yes || echo no)" \
    "gateway $name: $total polls logged for about $expected scheduled"
  # Every answered row reached the subscriber once or more, with the same readings.
  read -r answered missing differ dups extra < <(awk -v name="$name" '
    FNR == NR {  # the messages: "chaos/a/3/state {json}"
      split($1, t, "/"); if (t[2] != name) next
      match($0, /"time":"[^"]*"/); time = substr($0, RSTART + 8, RLENGTH - 9)
      match($0, /"device":[0-9]+/); device = substr($0, RSTART + 9, RLENGTH - 9)
      match($0, /"temperature":[^,}]*/); temp = substr($0, RSTART + 14, RLENGTH - 14)
      key = time "," device; count[key]++; temperature[key] = temp; next }
    { logged[$1 "," $2] = 1 }
    $7 == "answered" { answered++; key = $1 "," $2
      if (!(key in count)) missing++
      else { if (temperature[key] + 0 != $5 + 0) differ++; if (count[key] > 1) dups += count[key] - 1 } }
    END { for (key in count) if (!(key in logged)) extra++
          print answered + 0, missing + 0, differ + 0, dups + 0, extra + 0 }' "$work/messages.txt" FS=, "$work/$name.rows")
  account "$([ "$missing" -eq 0 ] && echo yes || echo no)" \
    "gateway $name: every one of $answered answered readings reached the subscriber ($missing missing, $dups duplicates)"
  account "$([ "$differ" -eq 0 ] && [ "$extra" -eq 0 ] && echo yes || echo no)" \
    "gateway $name: CSV and MQTT agree reading by reading ($differ differ, $extra published but not logged)"
  # Every scrape made while the gateway ran (the same process, neither
  # stopped nor gone before or after, up for 3 s) was answered.
  read -r asked due answered_scrapes < <(awk '
    FNR == NR { if ($1 == "start") up[$4] = $3; next }
    { n++; if ($2 in up && $1 >= up[$2] + 3 && $3 ~ /^[RSD]$/ && $5 ~ /^[RSD]$/) { due++; if ($4 == 200) ok++ } }
    END { print n + 0, due + 0, ok + 0 }' "$work/$name.runs" "$work/$name.scrapes")
  account "$([ "$due" -gt 0 ] && [ "$answered_scrapes" -eq "$due" ] && echo yes || echo no)" \
    "gateway $name: every scrape of /metrics while it ran was answered ($answered_scrapes of $due; $((asked - due)) made while it was stopped or starting)"
  # The page's last values: each device's last reading event against its last
  # answered row in the CSV.
  read -r events shown differ_page < <(awk -F, '
    FNR == NR { if ($7 == "answered") csv[$2] = $5; next }
    /^event: reading/ { reading = 1; next }
    reading && /^data: / { reading = 0; events++
      match($0, /"address":[0-9]+/); device = substr($0, RSTART + 10, RLENGTH - 10)
      match($0, /"temperature":[^,}]*/); temp = substr($0, RSTART + 14, RLENGTH - 14)
      if (temp != "null") last[device] = temp }
    END { for (d in last) { shown++; if (!(d in csv) || csv[d] + 0 != last[d] + 0) differ++ }
          print events + 0, shown + 0, differ + 0 }' "$work/$name.rows" "$work/$name.events")
  account "$([ "$shown" -eq 10 ] && [ "$differ_page" -eq 0 ] && echo yes || echo no)" \
    "gateway $name: the page's last temperatures equal the CSV's ($shown devices of 10, $differ_page differ; $events reading events)"
done

# The broker kept its sessions across its restarts: nothing lost was its own.
unsaved="$(grep -c 'Error saving in-memory database' "$work/broker.log" || true)"
account "$([ "$unsaved" -eq 0 ] && echo yes || echo no)" "the broker saved its database each time ($unsaved failures)"

# The watchdog: no ping while b was stopped, pings again after.
if [ -s "$work/stops.txt" ]; then
  read -r silent resumed < <(awk '
    FNR == NR { if ($1 == "stop") s[++n] = $2; else c[n] = $2; next }
    $2 == "b" { at[$1] = $3 }
    END { silent = "yes"; resumed = "yes"
      for (i = 1; i <= n; i++) {
        if (at[s[i] + 1] != "" && at[c[i] - 1] != "" && at[c[i] - 1] != at[s[i] + 1]) silent = "no"
        # The first sample from 5 s on: a busy machine skips a second now and then.
        later = ""; for (t = c[i] + 5; t <= c[i] + 15 && later == ""; t++) later = at[t]
        if (later == "" || later <= at[c[i] - 1]) resumed = "no" }
      print silent, resumed }' "$work/stops.txt" "$work/pings.txt")
  account "$silent" "gateway b's watchdog pings stopped while it was stopped ($(grep -c stop "$work/stops.txt") time(s))"
  account "$resumed" "gateway b's watchdog pings came back after it went on"
fi

# Memory and descriptors: the last part of the run against the first.
span=$(( seconds >= 1800 ? 600 : seconds / 4 ))
for name in a b; do
  read -r rss_first rss_last fd_first fd_last < <(awk -v name="$name" -v span="$span" -v end="$seconds" '
    $2 == name && $1 >= 30 && $1 < 30 + span { r1 += $3; f1 += $4; n1++ }
    $2 == name && $1 >= end - span { r2 += $3; f2 += $4; n2++ }
    END { printf "%d %d %d %d\n", n1 ? r1 / n1 : 0, n2 ? r2 / n2 : 0, n1 ? f1 / n1 : 0, n2 ? f2 / n2 : 0 }' "$work/figures.txt")
  echo "      gateway $name: resident ${rss_first} KiB first, ${rss_last} KiB last; descriptors $fd_first, $fd_last"
done
# b is never restarted: its figures show growth, if any.
account "$([ "$rss_last" -le $(( rss_first + rss_first / 10 + 1024 )) ] && [ "$fd_last" -le $((fd_first + 2)) ] && echo yes || echo no)" \
  "gateway b's resident memory and descriptors are flat"

if [ -s "$work/disk.txt" ]; then
  read -r full free < <(awk '$1 == "full" && !f {f = $2} $1 == "free" && !g {g = $2} END {print f, g}' "$work/disk.txt")
  refused="$(grep -c 'No space left on device' "$work/a.log" || true)"
  restarted="$(awk -v f="$full" '/^start/ && $3 > f {n++} END {print n + 0}' "$work/a.runs")"
  account "$([ "$refused" -gt 0 ] && [ "$restarted" -gt 0 ] && echo yes || echo no)" \
    "the full disk stopped gateway a with its reason ($refused time(s) in its log), and it was restarted ($restarted start(s) after)"
fi

echo
echo "figures:"
for name in a b; do
  echo "  gateway $name: $(wc -l <"$work/$name.rows") polls, $(grep -c ',answered,' "$work/$name.rows") answered, runs $(grep -c '^start' "$work/$name.runs"), exit codes $(awk '/^end/ {printf "%s ", $4}' "$work/$name.runs")"
  grep -E 'MQTT: [0-9]+ published' "$work/$name.log" | tail -n 1 | sed 's/^/    /'
done
echo "  messages received: $(wc -l <"$work/messages.txt")"
[ -n "$keep" ] && echo "  everything kept in $work"
exit "$failures"
