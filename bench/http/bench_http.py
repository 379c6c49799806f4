#!/usr/bin/env python3
"""bench_http: does serving disturb polling?

32 simulated sensors on one line at 19200 baud (--wire: the request, the reply
and the silences take their time, as on a real line), polled by
`qh7421d-cli gateway` with a CSV log and its HTTP listener, at an interval a
tenth above the wire's round. Two phases of the same length, back to back:
quiet (nobody asks), then busy (scrapes of /metrics at a steady rate and open
event streams). Prints for each phase the polls, the late rounds and the
round trip's p50/p99 from the CSV, then a scrape's time (p50/p99 over
sequential scrapes on one connection) and beside it /-/ready's, the CPU and
wake-ups of the listener's threads while idle, and the gateway's resident
memory; last, the gateway started again with TLS and a password, its
scrapes on one kept connection and on new ones beside a handshake alone
with OpenSSL's own s_server.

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


def start_tls_gateway(cli, work, port):
    """The bench's gateway again, with TLS (a throwaway self-signed EC certificate) and a password."""
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        import crypt  # the system's crypt(3): a bcrypt hash as the listener checks it
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-days", "1", "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", os.path.join(work, "server.key"), "-out", os.path.join(work, "server.crt")],
                   check=True, capture_output=True)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        hashed = crypt.crypt("bench", crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=1 << 10))
    with open(os.path.join(work, "web.yml"), "w") as f:
        f.write(f"tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n"
                f"basic_auth_users:\n  bench: '{hashed}'\n")
    with open(os.path.join(work, "bus.toml")) as f:
        config = f.read()
    with open(os.path.join(work, "bus-tls.toml"), "w") as f:
        f.write(config + f'web_config = "{work}/web.yml"\n')
    gateway = subprocess.Popen([cli, "gateway", os.path.join(work, "bus-tls.toml")],
                               stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "gateway-tls.log"), "w"))
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        try:
            if tls_get(work, port)[0] == 200:
                break
        except OSError:
            time.sleep(0.1)
    return gateway


TLS_CONTEXTS = {}


def tls_get(work, port, conn=None):
    """One TLS scrape; on `conn` (kept alive, as Prometheus keeps its own) or on a new connection."""
    import base64
    import ssl
    if work not in TLS_CONTEXTS:  # made once, as a scraper holds its own
        TLS_CONTEXTS[work] = ssl.create_default_context(cafile=os.path.join(work, "server.crt"))
    own = conn is None
    if own:
        conn = http.client.HTTPSConnection("127.0.0.1", port, timeout=5, context=TLS_CONTEXTS[work])
    conn.request("GET", "/metrics", headers={"Authorization": "Basic " + base64.b64encode(b"bench:bench").decode()})
    response = conn.getresponse()
    body = response.read()
    if own:
        conn.close()
    return response.status, body


def tls_scrapes(work, port, kept):
    times, size = [], 0
    conn = None
    if kept:
        tls_get(work, port)  # the context made
        conn = http.client.HTTPSConnection("127.0.0.1", port, timeout=5, context=TLS_CONTEXTS[work])
    for _ in range(1000):
        start = time.perf_counter()
        status, body = tls_get(work, port, conn)
        times.append((time.perf_counter() - start) * 1000)
        size = len(body) if status == 200 else 0
    if conn:
        conn.close()
    return times, size


def openssl_handshakes(work):
    """Handshakes alone (connect, TLS, close) with OpenSSL's own server on the bench's certificate."""
    import ssl
    port = free_port()
    server = subprocess.Popen(["openssl", "s_server", "-quiet", "-accept", f"127.0.0.1:{port}", "-cert",
                               os.path.join(work, "server.crt"), "-key", os.path.join(work, "server.key"), "-www"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.create_default_context(cafile=os.path.join(work, "server.crt"))
    times = []
    try:
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.1)
        for _ in range(1000):
            start = time.perf_counter()
            with context.wrap_socket(socket.create_connection(("127.0.0.1", port), timeout=5), server_hostname="127.0.0.1"):
                pass
            times.append((time.perf_counter() - start) * 1000)
    finally:
        server.terminate()
        server.wait()
    return times


def start_bus_gateway(build, work, sections=""):
    """The bench's bus: SENSORS simulated sensors paced at BAUD (--wire) and a
    gateway polling them a tenth above the wire's round with its listener
    (and `sections` of TOML), once /metrics answers. (simulator, gateway, port, interval)."""
    cli = os.path.join(build, "qh7421d-cli")
    sim = os.path.join(build, "qh7421d-sim")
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
        f.write(f'\n{sections}[http]\nlisten = "127.0.0.1:{port}"\n')
    gateway = subprocess.Popen([cli, "gateway", os.path.join(work, "bus.toml")],
                               stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "gateway.log"), "w"))
    for _ in range(100):
        try:
            if get(port, "/metrics")[0] == 200:
                break
        except OSError:
            time.sleep(0.1)
    return simulator, gateway, port, interval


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
    work = tempfile.mkdtemp(prefix="bench_http.")
    os.makedirs(os.path.join(work, "csv"))
    simulator, gateway, port, interval = start_bus_gateway(args.build, work, f'[csv]\ndir = "{work}/csv"\n\n')
    try:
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
        plain_p99 = percentile(times, 99)
        # The readiness probe beside it, asked the same way: a short lock, nothing rendered.
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
        times = []
        for _ in range(1000):
            start = time.perf_counter()
            conn.request("GET", "/-/ready")
            response = conn.getresponse()
            body = response.read()
            times.append((time.perf_counter() - start) * 1000)
        conn.close()
        print(f"  /-/ready ({response.status}, {len(body)} bytes), 1000 in a row:{' ' * 9}p50 {percentile(times, 50):.2f} ms  "
              f"p99 {percentile(times, 99):.2f} ms (aim: p99 within 1 ms)")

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

        # The same scrape over TLS with a password: the gateway started again
        # with a web configuration; scrapes on one kept connection, then each on a new one.
        gateway.terminate()
        gateway.wait()
        gateway = start_tls_gateway(cli, work, port)
        tls_times, tls_bytes = tls_scrapes(work, port, kept=True)
        print(f"  the same over TLS with a password, 1000 on one kept connection (as Prometheus): p50 "
              f"{percentile(tls_times, 50):.2f} ms  p99 {percentile(tls_times, 99):.2f} ms ({tls_bytes} bytes; "
              f"aim: p99 within 2x the plain one's, {2 * plain_p99:.2f} ms)")
        tls_times, tls_bytes = tls_scrapes(work, port, kept=False)
        print(f"  the same over TLS, 1000 on new connections (a handshake each):{' ' * 3}p50 {percentile(tls_times, 50):.2f} ms  "
              f"p99 {percentile(tls_times, 99):.2f} ms (plain: p99 {plain_p99:.2f} ms)")
        shake = openssl_handshakes(work)
        print(f"  yardstick: a TLS handshake alone with openssl s_server, same certificate: p50 {percentile(shake, 50):.2f} ms  "
              f"p99 {percentile(shake, 99):.2f} ms")
    finally:
        gateway.terminate()
        gateway.wait()
        simulator.terminate()
        simulator.wait()


if __name__ == "__main__":
    sys.exit(main())
