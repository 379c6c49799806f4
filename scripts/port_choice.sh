# Sourced by run.sh: which COMn the window gets. The first mapped device that
# is present; otherwise the simulated sensor, linked as the first COMn that
# has no entry. A mapping this script did not make is never replaced or
# removed: one whose device is missing is reported and left as it is.

# choose_port BIN: sets chosen_port (empty: none) and sim_pid (empty: no
# simulator started; the caller stops it).
choose_port() {
  local bin="$1" n entry live="" free=""
  chosen_port=""
  sim_pid=""
  for n in $(seq 16); do
    entry="$bin/ports/COM$n"
    if [ -L "$entry" ] || [ -e "$entry" ]; then
      if [ -e "$entry" ]; then          # -e follows links: a device that is there
        [ -n "$live" ] || live="$n"
      else
        echo "note: COM$n is mapped to $(readlink "$entry"), which is missing (adapter not plugged in?); left as it is (qh7421d-cli ports unmap COM$n removes it)" >&2
      fi
    elif [ -z "$free" ]; then
      free="$n"
    fi
  done

  if [ -n "$live" ]; then
    chosen_port="$live"
    echo "using the device mapped as COM$live"
    return 0
  fi
  if [ -z "$free" ]; then
    echo "warning: COM1 to COM16 are all mapped; the simulated sensor is not started" >&2
    return 0
  fi
  local link="$bin/ports/COM$free"
  mkdir -p "$bin/ports"
  "$bin/qh7421d-sim" --link "$link" >/dev/null &
  sim_pid=$!
  for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
  if [ -e "$link" ]; then
    chosen_port="$free"
    echo "simulated QH7421D sensor mapped as COM$free"
  else
    echo "warning: the simulated sensor did not start; COM$free stays unmapped" >&2
  fi
}

# first_start_settings BIN PORT: a first start gets PORT at 19200 in
# comm.set; a saved choice is kept, and the user is told when it names
# another port than PORT.
first_start_settings() {
  local bin="$1" port="$2" saved
  [ -n "$port" ] || return 0
  if [ ! -e "$bin/comm.set" ]; then
    printf '%s,19200\r\n' "$port" > "$bin/comm.set"
    echo "wrote $bin/comm.set for COM$port at 19200"
    return 0
  fi
  saved="$(head -c 64 "$bin/comm.set" | head -n 1 | cut -d, -f1 | tr -d ' \t\r')"
  if [ "$saved" != "$port" ]; then
    echo "note: comm.set keeps COM$saved; choose COM$port in the port list (串口号) to reach it"
  fi
}
