#!/usr/bin/env python3
"""bench_hostile: is a scrape still answered while hostile clients go on?

The gateway of bench_http.py (32 simulated sensors at 19200 baud, --wire,
polled at the wire's round plus a tenth, with its HTTP listener), scraped
from 127.0.0.1 by a new connection for each scrape of /metrics: first alone,
then while, from other addresses of 127/8, 256 slow clients each send one
byte of a header a second (and connect again once dropped), 32 event
streams never read (connected again once dropped) and 8 clients send heads
of 200,000 header lines without pause. Prints each phase's scrapes (p50, p99,
failed) and late rounds, what the attackers met, and the gateway's resident
memory before, at its highest during the attack and 3 s after it.

  bench_hostile.py [BUILD_DIR] [--seconds S] [--slow N] [--streams N] [--floods N]
"""
import argparse
import os
import selectors
import socket
import sys
import tempfile
import threading
import time

from bench_http import BAUD, SENSORS, get, metric, percentile, resident_kib, start_bus_gateway, wire_round_ms


def connect(port, source):
    sock = socket.socket()
    sock.bind((source, 0))
    sock.settimeout(2)
    sock.connect(("127.0.0.1", port))
    return sock


def scrape(port):
    """One scrape on a new connection from 127.0.0.1: (ms, ok)."""
    start = time.monotonic()
    try:
        with connect(port, "127.0.0.1") as sock:
            sock.settimeout(5)
            sock.sendall(b"GET /metrics HTTP/1.1\r\nHost: bench\r\n\r\n")
            data = b""
            while True:
                piece = sock.recv(65536)
                if not piece:
                    break
                data += piece
        return (time.monotonic() - start) * 1000, data.startswith(b"HTTP/1.1 200")
    except OSError:
        return (time.monotonic() - start) * 1000, False


class Attack:
    def __init__(self, port, slow, streams, floods):
        self.port = port
        self.stop = threading.Event()
        self.counts = {"slow dropped": 0, "slow refused": 0, "streams dropped": 0, "stream 503": 0,
                       "flood 431": 0, "flood other": 0}
        self.lock = threading.Lock()
        self.threads = [threading.Thread(target=self.slow_clients, args=(slow,))]
        self.threads += [threading.Thread(target=self.deaf_stream, args=(i,)) for i in range(streams)]
        self.threads += [threading.Thread(target=self.flood) for _ in range(floods)]

    def count(self, what):
        with self.lock:
            self.counts[what] += 1

    def slow_clients(self, n):
        # 16 addresses, 16 each: within the per-address bound, so that each is held.
        sources = [f"127.0.0.{10 + i % 16}" for i in range(n)]
        head = b"GET /metrics HTTP/1.1\r\nHost: bench\r\nX-Slow: " + b"a" * 4000
        socks = [None] * n
        sent = [0] * n
        while not self.stop.is_set():
            for i in range(n):
                if socks[i] is None:
                    try:
                        socks[i] = connect(self.port, sources[i])
                        socks[i].setblocking(False)
                        sent[i] = 0
                    except OSError:
                        continue
                try:
                    socks[i].send(head[sent[i] % len(head):][:1])
                    sent[i] += 1
                    answer = socks[i].recv(256)  # anything back: dropped
                    self.count("slow refused" if b" 503 " in answer[:16] else "slow dropped")
                    socks[i].close()
                    socks[i] = None
                except BlockingIOError:
                    pass
                except OSError:
                    self.count("slow dropped")
                    socks[i].close()
                    socks[i] = None
            self.stop.wait(1.0)
        for s in socks:
            if s:
                s.close()

    def deaf_stream(self, index):
        source = f"127.0.0.{3 + index % 2}"
        while not self.stop.is_set():
            try:
                sock = socket.socket()
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                sock.bind((source, 0))
                sock.settimeout(2)
                sock.connect(("127.0.0.1", self.port))
                sock.sendall(b"GET /api/v1/events HTTP/1.1\r\nHost: bench\r\n\r\n")
                first = sock.recv(64)
                if b" 503 " in first[:16]:
                    self.count("stream 503")
                    sock.close()
                    self.stop.wait(1.0)
                    continue
                # Never reads again; dropped when a probe of a byte finds it closed.
                while not self.stop.wait(0.5):
                    sock.setblocking(False)
                    try:
                        sock.send(b"")
                        if sock.recv(1, socket.MSG_PEEK) == b"":
                            break
                    except BlockingIOError:
                        continue
                    except OSError:
                        break
                    # data waiting: keep not reading; closed shows as a reset on send
                    try:
                        sock.send(b"x")
                    except OSError:
                        break
                else:
                    sock.close()
                    return
                self.count("streams dropped")
                sock.close()
            except OSError:
                self.stop.wait(0.2)

    def flood(self):
        body = b"GET /metrics HTTP/1.1\r\nHost: bench\r\n" + b"X-A: b\r\n" * 200000
        while not self.stop.is_set():
            try:
                with connect(self.port, "127.0.0.5") as sock:
                    try:
                        sock.sendall(body)
                    except OSError:
                        pass
                    answer = sock.recv(64)
                    self.count("flood 431" if b" 431 " in answer[:16] else "flood other")
            except OSError:
                self.count("flood other")

    def __enter__(self):
        for t in self.threads:
            t.start()
        return self

    def __exit__(self, *_):
        self.stop.set()
        for t in self.threads:
            t.join()


def scrapes(port, seconds, rate, on_tick=None):
    times, failed = [], 0
    period = 1.0 / rate
    due = time.monotonic()
    end = due + seconds
    while time.monotonic() < end:
        ms, ok = scrape(port)
        times.append(ms)
        failed += 0 if ok else 1
        if on_tick:
            on_tick()
        due += period
        time.sleep(max(0.0, due - time.monotonic()))
    return times, failed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--slow", type=int, default=256)
    parser.add_argument("--streams", type=int, default=32)
    parser.add_argument("--floods", type=int, default=8)
    parser.add_argument("--rate", type=float, default=10, help="scrapes a second")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="bench_hostile.")
    simulator, gateway, port, interval = start_bus_gateway(args.build, work)
    try:
        time.sleep(2 * interval / 1000.0)
        print(f"bench_hostile: {SENSORS} sensors at {BAUD} baud, interval {interval} ms, {args.seconds:.0f} s a phase, "
              f"{args.rate:.0f} scrapes a second; load average {os.getloadavg()[0]:.2f}")
        rss_before = resident_kib(gateway.pid)
        rows = []
        for name in ("alone", "attacked"):
            late_before = metric(get(port, "/metrics")[1].decode(), "qh7421d_late_rounds_total")
            peak = [resident_kib(gateway.pid)]

            def sample():
                peak[0] = max(peak[0], resident_kib(gateway.pid))

            if name == "attacked":
                with Attack(port, args.slow, args.streams, args.floods) as attack:
                    time.sleep(3)  # the attackers in place
                    times, failed = scrapes(port, args.seconds, args.rate, sample)
                counts = attack.counts
            else:
                times, failed = scrapes(port, args.seconds, args.rate, sample)
            late = metric(get(port, "/metrics")[1].decode(), "qh7421d_late_rounds_total") - late_before
            rows.append((name, times, failed, late, peak[0]))
            print(f"  {name:8}  {len(times)} scrapes ({failed} failed)  p50 {percentile(times, 50):7.2f} ms  "
                  f"p99 {percentile(times, 99):7.2f} ms  max {max(times):7.2f} ms  late rounds {late:.0f}")
        print(f"  attackers: {args.slow} slow, {args.streams} deaf streams, {args.floods} floods of 200,000 lines: "
              + ", ".join(f"{k} {v}" for k, v in counts.items()))
        print(f"  attacked p99 {percentile(rows[1][1], 99):.2f} ms (aim: within 50 ms) beside alone "
              f"{percentile(rows[0][1], 99):.2f} ms")
        time.sleep(3)
        print(f"  resident memory: {rss_before} KiB before, {rows[1][4]} KiB at most during the attack, "
              f"{resident_kib(gateway.pid)} KiB 3 s after it")
    finally:
        gateway.terminate()
        gateway.wait()
        simulator.terminate()
        simulator.wait()


if __name__ == "__main__":
    sys.exit(main())
