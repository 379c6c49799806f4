# Sourced: ser2net on 127.0.0.1 in front of a serial device, as a tcp:// line.
#   ser2net_start DIR DEVICE   writes DIR/ser2net.yaml, starts ser2net on a
#                              free port and waits up to 10 s until it listens;
#                              sets ser2net_port and ser2net_pid (the caller
#                              ends it). False, with DIR/ser2net.log, if not.

# A TCP port on 127.0.0.1 or any address is being listened on.
ser2net_listening() { grep -q "$(printf ':%04X 00000000:0000 0A' "$1")" /proc/net/tcp; }

ser2net_start() {
  local dir="$1" device="$2" tries
  ser2net_port=$((20000 + RANDOM % 40000))
  while ser2net_listening "$ser2net_port"; do ser2net_port=$((20000 + RANDOM % 40000)); done
  cat > "$dir/ser2net.yaml" <<YAML
connection: &line
  accepter: tcp,127.0.0.1,$ser2net_port
  connector: serialdev,$device,19200n81,local
  options:
    kickolduser: true
YAML
  ser2net -n -u -P "$dir/ser2net.pid" -c "$dir/ser2net.yaml" > "$dir/ser2net.log" 2>&1 &
  ser2net_pid=$!
  for tries in $(seq 200); do
    ser2net_listening "$ser2net_port" && return 0
    sleep 0.05
  done
  return 1
}
