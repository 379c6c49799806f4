#!/usr/bin/env python3
"""The live status page in headless Chromium, against a running server.

usage: page_test.py URL [OUTDIR]   (OUTDIR gets the screenshots)

Chromium's --dump-dom and --screenshot act when the page has loaded, before
the event stream has said anything, and --virtual-time-budget never ends
while the stream is open. So Chromium is driven over --remote-debugging-pipe
(DevTools messages on file descriptors 3 and 4, no WebSocket): the test
waits for what it checks, as a person looking at the page would.
QH_PAGE_INTERVAL: the server's poll interval in seconds (default 1).
"""

import base64
import fcntl
import json
import os
import select
import socket
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

URL = sys.argv[1].rstrip("/") + "/"
OUT = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="qh-page-")
INTERVAL = float(os.environ.get("QH_PAGE_INTERVAL", "1"))
# How long Chromium may take to start and load the page on a busy machine.
SLACK = 15.0

EXPECT = {
    "en": {"title": "QH7421D gateway", "temperature": "Temp.", "humidity": "RH",
           "live": "Live", "reconnecting": "Connection lost: reconnecting…"},
    "zh-CN": {"title": "QH7421D 网关状态", "temperature": "温度值", "humidity": "湿度值",
              "live": "实时更新中", "reconnecting": "连接中断，正在重连…"},
}

failures = []


class Relay:
    """A TCP relay on loopback between Chromium and the server, which can cut
    every connection through it (the event stream drops) and refuse new ones
    until resumed, as a network that goes away would."""

    def __init__(self, upstream):
        parsed = urllib.parse.urlsplit(upstream)
        self.upstream = (parsed.hostname, parsed.port or 80)
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.url = urllib.parse.urlunsplit(
            (parsed.scheme, "127.0.0.1:%d" % self.listener.getsockname()[1], parsed.path, "", ""))
        self.lock = threading.Lock()
        self.open = []
        self.cut_off = False
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            client, _ = self.listener.accept()
            with self.lock:
                if self.cut_off:
                    client.close()
                    continue
            try:
                server = socket.create_connection(self.upstream, timeout=10)
                server.settimeout(None)
            except OSError:
                client.close()
                continue
            with self.lock:
                self.open += [client, server]
            for a, b in ((client, server), (server, client)):
                threading.Thread(target=self.pump, args=(a, b), daemon=True).start()

    @staticmethod
    def pump(source, sink):
        try:
            while data := source.recv(65536):
                sink.sendall(data)
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        source.close()

    def cut(self):
        with self.lock:
            self.cut_off = True
            for s in self.open:
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
            self.open = []

    def resume(self):
        with self.lock:
            self.cut_off = False


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


class Browser:
    def __init__(self, lang):
        self.profile = tempfile.mkdtemp(prefix="qh-chromium-")
        # Chromium reads DevTools on fd 3 and writes on fd 4; the pipe ends
        # are moved above 10 first, so that placing them cannot clash.
        def high(fd):
            moved = fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10)
            os.close(fd)
            return moved
        to_chrome_r, self.to_chrome = map(high, os.pipe())
        self.from_chrome, from_chrome_w = map(high, os.pipe())
        exe = shutil.which("chromium") or shutil.which("chromium-browser")
        if not exe:
            sys.exit("page_test: chromium is not installed (scripts/install-deps.sh)")
        place = 'exec "$0" "$@" 3<&{0} 4>&{1} {0}<&- {1}>&-'.format(to_chrome_r, from_chrome_w)
        self.proc = subprocess.Popen(
            ["bash", "-c", place, exe, "--headless=new", "--no-sandbox", "--disable-gpu", "--remote-debugging-pipe",
             "--user-data-dir=" + self.profile, "--lang=" + lang, "--accept-lang=" + lang,
             "--no-first-run", "--hide-scrollbars", "--window-size=1280,800", "about:blank"],
            pass_fds=(to_chrome_r, from_chrome_w),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self.buffer = b""
        self.next_id = 0
        self.session = None
        page = next(t for t in self.call("Target.getTargets")["targetInfos"] if t["type"] == "page")
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": page["targetId"], "flatten": True})["sessionId"]

    def call(self, method, params=None, timeout=30):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if self.session:
            message["sessionId"] = self.session
        os.write(self.to_chrome, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            while b"\0" in self.buffer:
                raw, self.buffer = self.buffer.split(b"\0", 1)
                reply = json.loads(raw)
                if reply.get("id") == self.next_id:
                    if "error" in reply:
                        raise RuntimeError(method + ": " + json.dumps(reply["error"]))
                    return reply["result"]
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_chrome], [], [], left)[0]:
                raise RuntimeError(method + ": no answer from Chromium")
            chunk = os.read(self.from_chrome, 1 << 20)
            if not chunk:
                raise RuntimeError(method + ": Chromium ended")
            self.buffer += chunk

    def eval(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            raise RuntimeError("page script failed: " + json.dumps(result["exceptionDetails"]))
        return result["result"].get("value")

    def close(self):
        try:
            self.session = None
            self.call("Browser.close", timeout=10)
        except RuntimeError:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


# What the page shows, read from its DOM: the facts it writes for this test
# and each card's texts.
STATE = """(() => document.getElementById('facts') && JSON.stringify({
  lang: document.documentElement.lang,
  h1: document.querySelector('h1').textContent,
  status: document.getElementById('status').textContent,
  scripts: document.scripts.length,
  facts: Object.assign({}, document.getElementById('facts').dataset),
  body: document.body.innerText,
  cards: [...document.querySelectorAll('[data-address]')].map(c => ({
    address: Number(c.dataset.address), updated: Number(c.dataset.updated || 0),
    name: c.querySelector('.name').textContent,
    temperature: c.querySelector('.temperature .v').textContent,
    humidity: c.querySelector('.humidity .v').textContent,
    trend: c.querySelector('.temperature path').getAttribute('d') || '',
    text: c.innerText})),
}))()"""


def state(browser):
    raw = browser.eval(STATE)  # null while the page is still loading
    return json.loads(raw) if raw else {"facts": {}, "status": None, "cards": []}


def wait_for(browser, what, condition, seconds):
    deadline = time.monotonic() + seconds
    while True:
        s = state(browser)
        if condition(s):
            return s
        if time.monotonic() > deadline:
            check(False, what + " (page: " + json.dumps(s["facts"]) + " " + repr(s["status"]) + ")")
            return None
        time.sleep(0.2)


# The document's width at an emulated screen width, and what sticks out past it.
LAYOUT = """new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => done(JSON.stringify({
  scrollWidth: document.scrollingElement.scrollWidth,
  wide: [...document.querySelectorAll('body *')].filter(e => e.getBoundingClientRect().right > WIDTH + 0.5)
    .slice(0, 5).map(e => e.tagName.toLowerCase() + '.' + e.getAttribute('class')),
})))))"""


def at_width(browser, width, height, path=None):
    """Emulates a screen (a phone's below 600 px), checks that nothing scrolls
    sideways and takes a screenshot."""
    browser.call("Emulation.setDeviceMetricsOverride",
                 {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})
    result = browser.call("Runtime.evaluate", {"expression": LAYOUT.replace("WIDTH", str(width)),
                                               "awaitPromise": True, "returnByValue": True})
    layout = json.loads(result["result"]["value"])
    check(layout["scrollWidth"] <= width and not layout["wide"],
          "no horizontal scroll at %d px (document %d px wide%s)"
          % (width, layout["scrollWidth"], ", past it: " + " ".join(layout["wide"]) if layout["wide"] else ""))
    if path:
        shot = browser.call("Page.captureScreenshot", {"format": "png"})
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        print("     screenshot " + path, flush=True)


def api(lang):
    request = urllib.request.Request(URL + "api/v1/devices", headers={"Accept-Language": lang})
    with urllib.request.urlopen(request, timeout=10) as reply:
        return json.load(reply)


def run(lang):
    texts = EXPECT[lang]
    relay = Relay(URL)
    print("== " + lang, flush=True)
    browser = Browser(lang)
    try:
        browser.call("Page.enable")
        browser.call("Emulation.setDeviceMetricsOverride",
                     {"width": 1280, "height": 800, "deviceScaleFactor": 1, "mobile": False})
        browser.call("Page.navigate", {"url": relay.url})

        s = wait_for(browser, "a snapshot filled the page",
                     lambda s: s["facts"].get("snapshots", "0") != "0" and s["cards"], SLACK)
        if not s:
            return
        check(s["lang"] == lang, "the server chose the language %s (page says %r)" % (lang, s["lang"]))
        check(s["h1"] == texts["title"], "heading %r" % s["h1"])
        check(s["status"] == texts["live"], "status %r" % s["status"])
        expected = api(lang)
        check({d["address"] for d in expected["devices"]} == {c["address"] for c in s["cards"]},
              "a card for each device of /api/v1/devices")
        names = {d["address"]: d["name"] or "" for d in expected["devices"]}
        check(all(c["name"] == names.get(c["address"]) for c in s["cards"]),
              "names shown as the text they are")
        check(s["scripts"] == 1, "no script but the page's own (found %d)" % s["scripts"])
        check(texts["temperature"] in s["body"] and texts["humidity"] in s["body"],
              "labels in %s" % lang)
        answered = [c for c in s["cards"] if c["temperature"].endswith(" °C")]
        if check(answered, "a device shows a temperature"):
            c = answered[0]
            print("     device %d: %s, %s" % (c["address"], c["temperature"], c["humidity"]), flush=True)
            check(c["humidity"].endswith(" %RH"), "humidity in %RH")

        # The stream's readings update the cards; a value changes.
        updated = wait_for(browser, "a reading updated a card within one interval",
                           lambda s: any(c["updated"] > 0 for c in s["cards"]), INTERVAL + 2)
        if updated:
            check(True, "a reading updated a card within one interval")
        changed = wait_for(browser, "a shown value changed",
                           lambda s: int(s["facts"].get("changes", "0")) > 0, 10 * INTERVAL + 2)
        if changed:
            check(True, "a shown value changed")
            check(all(c["trend"] for c in changed["cards"] if c["temperature"].endswith(" °C")),
                  "each device with a value draws its trend")

        for width, height in ((1280, 800), (390, 844), (360, 740)):
            shot = os.path.join(OUT, "page-%s-%dx%d.png" % (lang, width, height))
            at_width(browser, width, height, shot if width != 360 else None)

        # The stream drops: the page says so, and a new snapshot refreshes it.
        before = int(state(browser)["facts"]["snapshots"])
        relay.cut()
        s = wait_for(browser, "the page shows it is reconnecting",
                     lambda s: s["facts"].get("stream") == "reconnecting", SLACK)
        if s:
            check(s["status"] == texts["reconnecting"], "status %r" % s["status"])
        relay.resume()
        s = wait_for(browser, "a new snapshot after the reconnection",
                     lambda s: int(s["facts"]["snapshots"]) > before and s["facts"]["stream"] == "live",
                     SLACK)
        if s:
            check(True, "reconnected, refreshed from a new snapshot, status %r" % s["status"])
    finally:
        browser.close()


os.makedirs(OUT, exist_ok=True)
for language in ("en", "zh-CN"):
    try:
        run(language)
    except Exception as e:  # the browser or the server failed: the test fails
        check(False, "%s: %s" % (language, e))
for what in failures:
    print("page_test: failed: " + what, file=sys.stderr)
sys.exit(1 if failures else 0)
