#!/usr/bin/env bash
# The run command's choice of port against a real simulator: mappings it did
# not make are reported and kept, before and after the simulator stops.
# Usage: test_run_ports.sh SOURCE_DIR SIMULATOR
set -uo pipefail
source_dir="$1"
simulator="$2"
# shellcheck source=scripts/port_choice.sh
source "$source_dir/scripts/port_choice.sh"

failures=0
fail() { echo "FAIL [$case_name]: $*" >&2; failures=$((failures + 1)); }
expect_eq() { [ "$1" == "$2" ] || fail "$3: got '$1', expected '$2'"; }
expect_in() { grep -qF -- "$1" <<<"$2" || fail "'$1' not in: $2"; }

stop_sim() {
  [ -n "$sim_pid" ] || return 0
  kill "$sim_pid" 2>/dev/null
  # Bounded: the simulator ends at once on SIGTERM; SIGKILL after 5 s.
  for _ in $(seq 50); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$sim_pid" 2>/dev/null
  wait "$sim_pid" 2>/dev/null
}

# Each case: setup, the port expected, the comm.set expected after, words expected in the output.
check() {
  local name="$1" setup="$2" want_port="$3" want_comm_set="$4" want_words="$5" kept_link="$6" kept_target="$7"
  case_name="$name"
  bin="$(mktemp -d)"
  ln -s "$simulator" "$bin/qh7421d-sim"
  mkdir -p "$bin/ports"
  (cd "$bin" && eval "$setup")
  local log="$bin/output.txt"
  choose_port "$bin" >"$log" 2>&1
  first_start_settings "$bin" "$chosen_port" >>"$log" 2>&1
  local output
  output="$(cat "$log")"
  expect_eq "$chosen_port" "$want_port" "chosen port"
  expect_eq "$(od -An -c "$bin/comm.set" 2>/dev/null | tr -s ' ')" "$want_comm_set" "comm.set"
  expect_in "$want_words" "$output"
  if [ -n "$sim_pid" ]; then
    [ -e "$bin/ports/COM$want_port" ] || fail "no live simulator link at COM$want_port"
  fi
  if [ -n "$kept_link" ]; then
    expect_eq "$(readlink "$bin/ports/$kept_link")" "$kept_target" "$kept_link while the simulator runs"
  fi
  stop_sim
  if [ -n "$sim_pid" ] && [ -L "$bin/ports/COM$want_port" ]; then
    fail "the simulator's own link COM$want_port was not removed when it stopped"
  fi
  if [ -n "$kept_link" ]; then
    expect_eq "$(readlink "$bin/ports/$kept_link")" "$kept_target" "$kept_link after the simulator stopped"
  fi
  rm -rf "$bin"
}

#     name                      setup                                                           port  comm.set                        words                                                   kept link  its target
check "nothing mapped"          ""                                                              1 " 1 , 1 9 2 0 0 \r \n"  "simulated QH7421D sensor mapped as COM1"               ""    ""
check "adapter not plugged in"  "ln -s /dev/serial/by-id/usb-FTDI_A1-if00 ports/COM1"           2 " 2 , 1 9 2 0 0 \r \n"  "COM1 is mapped to /dev/serial/by-id/usb-FTDI_A1-if00, which is missing" COM1 /dev/serial/by-id/usb-FTDI_A1-if00
check "saved choice kept"       "ln -s /dev/ttyUSB7 ports/COM1; printf '1,9600\r\n' > comm.set" 2 " 1 , 9 6 0 0 \r \n"    "choose COM2 in the port list"                          COM1 /dev/ttyUSB7
check "several missing"         "ln -s /dev/ttyUSB7 ports/COM1; ln -s /dev/ttyUSB8 ports/COM2"  3 " 3 , 1 9 2 0 0 \r \n"  "COM2 is mapped to /dev/ttyUSB8, which is missing"      COM2 /dev/ttyUSB8
check "a present device wins"   "ln -s /dev/ttyUSB7 ports/COM1; ln -s /dev/null ports/COM4"     4 " 4 , 1 9 2 0 0 \r \n"  "using the device mapped as COM4"                       COM1 /dev/ttyUSB7

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all port choices as expected"
