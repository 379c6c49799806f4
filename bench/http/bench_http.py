#!/usr/bin/env python3
"""bench_http: does serving disturb polling?

32 simulated sensors on one line at 19200 baud (--wire: the request, the reply
and the silences take their time, as on a real line), polled by
`qh7421d-cli gateway` with a CSV log and its HTTP listener, at an interval a
tenth above the wire's round. Two phases of the same length, back to back:
quiet (nobody asks), then busy (scrapes of /metrics at a steady rate and open
event streams). Prints for each phase the polls, the late rounds and the
round trip's p50/p99 from the CSV, then a scrape's time (p50/p99 over
sequential scrapes on one connection), the CPU and wake-ups of the listener's
threads while idle, and the gateway's resident memory.

  bench_http.py [BUILD_DIR] [--seconds S] [--scrapes-per-second N] [--streams N] [--client-nice N]
"""
import argparse
import http.client
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SENSORS = 32
BAUD = 19200


def percentile(values, p):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wire_round_ms():
    # request 8 bytes, reply 9 bytes, 10 bits each, and 3.5 characters of
    # silence after each, per sensor
    char_ms = 10 * 1000.0 / BAUD
    return SENSORS * (8 + 9 + 2 * 3.5) * char_ms


def metric(text, name):
    total = 0.0
    for line in text.splitlines():
        if line.startswith(name + " ") or line.startswith(name + "{"):
            total += float(line.rsplit(" ", 1)[1])
    return total


def get(port, path, timeout=5):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    conn.request("GET", path)
    response = conn.getresponse()
    body = response.read()
    conn.close()
    return response.status, body


def csv_rows(folder, start_ms, end_ms):
    """Round trips (ms) of the rows polled between start_ms and end_ms."""
    import datetime
    trips, polls = [], 0
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".csv"):
            continue
        with open(os.path.join(folder, name)) as f:
            next(f, None)
            for line in f:
                fields = line.rstrip("\n").split(",")
                when = datetime.datetime.strptime(fields[0], "%Y-%m-%dT%H:%M:%S.%fZ")
                ms = int(when.replace(tzinfo=datetime.timezone.utc).timestamp() * 1000)
                if not start_ms <= ms < end_ms:
                    continue
                polls += 1
                if fields[-1] not in ("", "-"):
                    trips.append(float(fields[-1]))
    return polls, trips


def thread_times(pid):
    """CPU ticks and voluntary context switches of each thread but the main one."""
    figures = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        if int(tid) == pid:
            continue
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                stat = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                switches = [int(l.split()[1]) for l in f if l.startswith("voluntary_ctxt_switches")][0]
        except OSError:
            continue
        figures[tid] = (int(stat[11]) + int(stat[12]), switches)
    return figures


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return [int(l.split()[1]) for l in f if l.startswith("VmRSS")][0]


class Load:
    """Scrapes at a steady rate and open event streams, until stopped."""

    def __init__(self, port, scrapes_per_second, streams):
        self.port = port
        self.stop = threading.Event()
        self.scrape_ms = []
        self.failed = 0
        self.events = [0] * streams
        self.threads = [threading.Thread(target=self.scrape, args=(scrapes_per_second,))]
        self.threads += [threading.Thread(target=self.stream, args=(i,)) for i in range(streams)]

    def scrape(self, rate):
        period = 1.0 / rate
        due = time.monotonic()
        while not self.stop.is_set():
            start = time.monotonic()
            try:
                status, _ = get(self.port, "/metrics")
                if status != 200:
                    self.failed += 1
            except OSError:
                self.failed += 1
            self.scrape_ms.append((time.monotonic() - start) * 1000)
            due += period
            self.stop.wait(max(0.0, due - time.monotonic()))

    def stream(self, index):
        sock = socket.create_connection(("127.0.0.1", self.port))
        sock.settimeout(0.5)
        sock.sendall(b"GET /api/v1/events HTTP/1.1\r\nHost: bench\r\n\r\n")
        while not self.stop.is_set():
            try:
                data = sock.recv(65536)
            except socket.timeout:
                continue
            if not data:
                break
            self.events[index] += data.count(b"event: reading")
        sock.close()

    def __enter__(self):
        for t in self.threads:
            t.start()
        return self

    def __exit__(self, *_):
        self.stop.set()
        for t in self.threads:
            t.join()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--scrapes-per-second", type=float, default=100)
    parser.add_argument("--streams", type=int, default=20)
    parser.add_argument("--client-nice", type=int, default=19,
                        help="the clients' niceness (19: they take only what the gateway leaves)")
    args = parser.parse_args()
    cli = os.path.join(args.build, "qh7421d-cli")
    sim = os.path.join(args.build, "qh7421d-sim")
    work = tempfile.mkdtemp(prefix="bench_http.")
    addresses = ",".join(str(a) for a in range(1, SENSORS + 1))
    simulator = subprocess.Popen([sim, "--address", addresses, "--pace", str(BAUD), "--wire", "--seed", "1"],
                                 stdout=subprocess.PIPE, text=True)
    pty = simulator.stdout.readline().strip()
    port = free_port()
    interval = int(wire_round_ms() * 1.1 + 0.5)
    with open(os.path.join(work, "bus.toml"), "w") as f:
        f.write(f'[line]\nport = "{pty}"\nbaud = {BAUD}\ninterval_ms = {interval}\n\n')
        for a in range(1, SENSORS + 1):
            f.write(f"[[device]]\naddress = {a}\n")
        f.write(f'\n[csv]\ndir = "{work}/csv"\n\n[http]\nlisten = "127.0.0.1:{port}"\n')
    os.makedirs(os.path.join(work, "csv"))
    gateway = subprocess.Popen([cli, "gateway", os.path.join(work, "bus.toml")],
                               stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "gateway.log"), "w"))
    try:
        for _ in range(100):
            try:
                if get(port, "/metrics")[0] == 200:
                    break
            except OSError:
                time.sleep(0.1)
        time.sleep(2 * interval / 1000.0)  # past the first rounds
        print(f"bench_http: {SENSORS} sensors at {BAUD} baud (--wire), the wire's round {wire_round_ms():.0f} ms, "
              f"interval {interval} ms, {args.seconds:.0f} s a phase; clients at nice {args.client_nice}; load average {os.getloadavg()[0]:.2f}")
        rss_start = resident_kib(gateway.pid)
        # The clients below run at a lower priority, as a scraper on another
        # machine would not take the gateway's cores; the listener's own
        # threads are measured as they run (nice 10).
        os.nice(args.client_nice)

        phases = []
        for name in ("quiet", "busy"):
            late_before = metric(get(port, "/metrics")[1].decode(), "qh7421d_late_rounds_total")
            start_ms = int(time.time() * 1000)
            if name == "busy":
                with Load(port, args.scrapes_per_second, args.streams) as load:
                    time.sleep(args.seconds)
            else:
                time.sleep(args.seconds)
            end_ms = int(time.time() * 1000)
            time.sleep(1)  # the last rows reach the file
            late = metric(get(port, "/metrics")[1].decode(), "qh7421d_late_rounds_total") - late_before
            polls, trips = csv_rows(os.path.join(work, "csv"), start_ms, end_ms)
            phases.append((name, polls, late, trips))
            extra = ""
            if name == "busy":
                extra = (f"; {len(load.scrape_ms)} scrapes ({load.failed} failed), p50 {percentile(load.scrape_ms, 50):.2f} ms, "
                         f"p99 {percentile(load.scrape_ms, 99):.2f} ms; {args.streams} streams got "
                         f"{min(load.events)} to {max(load.events)} reading events each")
            print(f"  {name:5}  polls {polls:6}  late rounds {late:3.0f}  round trip p50 {percentile(trips, 50):6.2f} ms  "
                  f"p99 {percentile(trips, 99):6.2f} ms{extra}")
        p99 = [percentile(p[3], 99) for p in phases]
        print(f"  round trip p99 busy - quiet: {p99[1] - p99[0]:+.2f} ms (aim: within 1 ms); "
              f"late rounds busy: {phases[1][2]:.0f} (aim: none)")

        # One scrape of 32 devices, sequential on one kept-alive connection.
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
        times = []
        for _ in range(1000):
            start = time.perf_counter()
            conn.request("GET", "/metrics")
            body = conn.getresponse().read()
            times.append((time.perf_counter() - start) * 1000)
        conn.close()
        print(f"  a scrape of {SENSORS} devices ({len(body)} bytes), 1000 in a row: p50 {percentile(times, 50):.2f} ms  "
              f"p99 {percentile(times, 99):.2f} ms (aim: p99 within 2 ms)")

        # Idle: nobody connected; the listener's threads should neither run nor wake.
        time.sleep(2)
        before = thread_times(gateway.pid)
        time.sleep(10)
        after = thread_times(gateway.pid)
        ticks = sum(after[t][0] - before[t][0] for t in after if t in before)
        wakes = sum(after[t][1] - before[t][1] for t in after if t in before)
        hz = os.sysconf("SC_CLK_TCK")
        print(f"  idle 10 s: the {len(after)} threads beside the poll loop used {ticks * 1000 / hz:.0f} ms of CPU "
              f"and woke {wakes} times")
        print(f"  resident memory: {rss_start} KiB after start-up, {resident_kib(gateway.pid)} KiB at the end")
    finally:
        gateway.terminate()
        gateway.wait()
        simulator.terminate()
        simulator.wait()


if __name__ == "__main__":
    sys.exit(main())
