"use strict";
// The gateway's live status page: a snapshot and then readings from the
// event stream. Every value from the server goes into the DOM as text only.
(() => {
  const TEXTS = {
    en: {
      title: "QH7421D gateway", line: "Line", devices: "Devices", port: "Port",
      rounds: "Rounds", late_rounds: "Late rounds", reconnects: "Reconnects",
      mqtt_queue: "MQTT queue", no_devices: "No devices yet.",
      address: "Address", temperature: "Temp.", humidity: "RH",
      available: "Available", unavailable: "Unavailable", no_reading: "No reading yet",
      last_reading: "Last reading", round_trip: "Round trip", last_poll: "Last poll",
      trend: "last hour", trend_none: "no data", colon: ": ", ago: (t) => t + " ago",
      s: " s", min: " min", h: " h", d: " d",
      connecting: "Connecting…", live: "Live", reconnecting: "Connection lost: reconnecting…",
      outcomes: {
        ok: "OK", answered: "OK", timeout: "timeout", crc: "CRC error", bad_crc: "CRC error",
        other_device: "another device answered", exception: "exception reply",
        short_reply: "short reply", bad_reply: "bad reply", port_error: "port error",
      },
    },
    "zh-CN": {
      title: "QH7421D 网关状态", line: "总线", devices: "设备", port: "串口号",
      rounds: "轮询轮数", late_rounds: "延迟轮数", reconnects: "重连次数",
      mqtt_queue: "MQTT 队列", no_devices: "暂无设备。",
      address: "设备地址", temperature: "温度值", humidity: "湿度值",
      available: "在线", unavailable: "离线", no_reading: "暂无读数",
      last_reading: "最近读数", round_trip: "往返时间", last_poll: "最近查询",
      trend: "近一小时", trend_none: "无数据", colon: "：", ago: (t) => t + "前",
      s: " 秒", min: " 分钟", h: " 小时", d: " 天",
      connecting: "正在连接…", live: "实时更新中", reconnecting: "连接中断，正在重连…",
      outcomes: {
        ok: "正常", answered: "正常", timeout: "超时", crc: "校验错误", bad_crc: "校验错误",
        other_device: "其他设备应答", exception: "异常应答",
        short_reply: "应答不完整", bad_reply: "应答无效", port_error: "串口错误",
      },
    },
  };

  // The server puts en or zh-CN here; an unreplaced placeholder falls back to the browser.
  const root = document.documentElement;
  const asked = /^[a-z]/i.test(root.lang) ? root.lang : navigator.language || "en";
  const lang = /^zh/i.test(asked) ? "zh-CN" : "en";
  const T = TEXTS[lang];
  root.lang = lang;
  document.title = T.title;
  for (const el of document.querySelectorAll("[data-t]")) el.textContent = T[el.dataset.t];

  const $ = (id) => document.getElementById(id);
  const HOUR_MS = 3600e3;
  const BUCKET_MS = 10e3;  // as the server's history: at most 360 points an hour
  const devices = new Map();  // address -> {data, at, history, updated, el...}
  const facts = { snapshots: 0, readings: 0, changes: 0, stream: "connecting" };

  const num = (v) => typeof v === "number" && isFinite(v);
  const count = (v) => (num(v) ? v.toLocaleString(lang) : "—");
  const fixed = (v, unit) => (num(v) ? v.toFixed(2) + " " + unit : "—");

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function duration(s) {
    if (s < 10) return s.toFixed(1) + T.s;
    if (s < 120) return Math.round(s) + T.s;
    if (s < 7200) return Math.floor(s / 60) + T.min;
    if (s < 172800) return Math.floor(s / 3600) + T.h;
    return Math.floor(s / 86400) + T.d;
  }

  function setStatus(state) {
    facts.stream = state;
    const s = $("status");
    s.textContent = T[state];
    s.className = "status " + state;
    document.body.classList.toggle("stale", state === "reconnecting");
    writeFacts();
  }

  function setLine(line) {
    if (!line || typeof line !== "object") return;
    $("port").textContent = line.port == null ? "—" : String(line.port);
    $("rounds").textContent = count(line.rounds);
    $("late_rounds").textContent = count(line.late_rounds);
    $("reconnects").textContent = count(line.reconnects);
    $("mqtt").hidden = line.mqtt_queue == null;
    $("mqtt_queue").textContent = count(line.mqtt_queue);
  }

  function sparkSvg() {
    const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
    svg.setAttribute("viewBox", "0 0 120 30");
    svg.setAttribute("preserveAspectRatio", "none");
    svg.setAttribute("role", "img");
    svg.setAttribute("class", "spark");
    const path = document.createElementNS(svg.namespaceURI, "path");
    svg.appendChild(path);
    return svg;
  }

  function makeCard(address) {
    const card = el("article", "card");
    card.dataset.address = String(address);
    const head = el("header", "card-head");
    const h = el("h3");
    const addr = el("span", "addr", T.address + " " + address);
    const name = el("span", "name");
    h.append(addr, name);
    const badge = el("span", "badge");
    head.append(h, badge);
    const values = el("dl", "values");
    const rows = {};
    for (const key of ["temperature", "humidity"]) {
      const row = el("div", "value " + key);
      const dd = el("dd");
      const v = el("span", "v", "—");
      const svg = sparkSvg();
      dd.append(v, svg);
      row.append(el("dt", null, T[key]), dd);
      values.append(row);
      rows[key] = { v, svg };
    }
    const meta = el("p", "meta");
    const age = el("span", "age");
    const extra = el("span", "extra");
    meta.append(age, extra);
    card.append(head, values, meta);
    return { card, name, badge, rows, age, extra };
  }

  // Readings arrive once a poll; the trend keeps one point per bucket, at the
  // time of the poll that gave it, and a null point where a poll failed (the
  // kept reading is older than the poll), so the line shows the gap.
  function addPoint(dev, d) {
    const hist = dev.history;
    const last = hist[hist.length - 1];
    const at = d.reading_time_ms;
    const failed = !d.available || !num(at) || (num(d.time_ms) && d.time_ms > at);
    if (failed) {
      if (last && (last[1] != null || last[2] != null)) hist.push([last[0], null, null]);
      return;
    }
    if (last && at <= last[0]) return;
    const point = [at, d.temperature, d.humidity];
    if (last && last[1] != null && Math.floor(last[0] / BUCKET_MS) === Math.floor(at / BUCKET_MS)) {
      hist[hist.length - 1] = point;
    } else {
      hist.push(point);
    }
    const from = at - HOUR_MS;
    while (hist.length && hist[0][0] < from) hist.shift();
  }

  function drawSpark(row, hist, index, label, unit) {
    const pts = hist.filter((p) => num(p[index]));
    const path = row.svg.firstChild;
    if (!pts.length) {
      path.setAttribute("d", "");
      row.svg.setAttribute("aria-label", label + ", " + T.trend + T.colon + T.trend_none);
      return;
    }
    let lo = Math.min(...pts.map((p) => p[index]));
    let hi = Math.max(...pts.map((p) => p[index]));
    row.svg.setAttribute("aria-label",
      label + ", " + T.trend + T.colon + lo.toFixed(2) + " – " + hi.toFixed(2) + " " + unit);
    if (hi - lo < 0.5) { const mid = (hi + lo) / 2; lo = mid - 0.25; hi = mid + 0.25; }
    const end = hist[hist.length - 1][0];
    const x = (t) => (120 * (t - (end - HOUR_MS)) / HOUR_MS).toFixed(1);
    const y = (v) => (27 - 24 * (v - lo) / (hi - lo)).toFixed(1);
    let d = "";
    let pen = false;
    for (const p of hist) {
      if (!num(p[index])) { pen = false; continue; }
      d += (pen ? "L" : "M") + x(p[0]) + " " + y(p[index]);
      if (!pen) d += "l0 0";  // a lone point still shows as a dot
      pen = true;
    }
    path.setAttribute("d", d);
  }

  function drawTrend(dev) {
    drawSpark(dev.rows.temperature, dev.history, 1, T.temperature, "°C");
    drawSpark(dev.rows.humidity, dev.history, 2, T.humidity, "%RH");
  }

  function show(dev) {
    const d = dev.data;
    dev.name.textContent = d.name == null ? "" : String(d.name);
    const state = d.available ? "available" : d.time == null && d.temperature == null ? "no_reading" : "unavailable";
    dev.badge.textContent = T[state];
    dev.badge.className = "badge " + state;
    dev.card.classList.toggle("unavailable", state !== "available");  // its values are old
    const t = fixed(d.temperature, "°C");
    const h = fixed(d.humidity, "%RH");
    if (dev.rows.temperature.v.textContent !== t || dev.rows.humidity.v.textContent !== h) dev.changed = true;
    dev.rows.temperature.v.textContent = t;
    dev.rows.humidity.v.textContent = h;
    const bits = [];
    if (num(d.round_trip_ms)) bits.push(T.round_trip + " " + d.round_trip_ms.toFixed(1) + " ms");
    if (d.outcome != null && !d.available) {
      const o = String(d.outcome);
      bits.push(T.last_poll + T.colon + (Object.hasOwn(T.outcomes, o) ? T.outcomes[o] : o));
    }
    dev.extra.textContent = bits.join(" · ");
    dev.card.dataset.updated = String(dev.updated);
    showAge(dev, performance.now());
  }

  function showAge(dev, now) {
    const a = dev.data.age_seconds;
    dev.age.textContent = T.last_reading + T.colon +
      (num(a) ? T.ago(duration(a + (now - dev.at) / 1000)) : "—");
  }

  function upsert(d, isReading) {
    if (!d || typeof d !== "object" || !num(d.address)) return null;
    let dev = devices.get(d.address);
    if (!dev) {
      dev = { ...makeCard(d.address), history: [], updated: 0 };
      devices.set(d.address, dev);
      $("devices").append(dev.card);
    }
    dev.data = d;
    dev.at = performance.now();
    dev.changed = false;
    if (isReading) dev.updated++;
    show(dev);
    if (isReading) {
      facts.readings++;
      if (dev.changed) facts.changes++;
      addPoint(dev, d);
      drawTrend(dev);
    }
    return dev;
  }

  async function loadHistory(dev, address) {
    try {
      const r = await fetch("api/v1/devices/" + encodeURIComponent(address) + "/history");
      if (!r.ok) return;
      const body = await r.json();
      if (!Array.isArray(body.points)) return;
      const points = body.points.filter((p) => Array.isArray(p) && num(p[0]));
      // Readings that came while it was on its way stay after it.
      const last = points.length ? points[points.length - 1][0] : -Infinity;
      dev.history = points.concat(dev.history.filter((p) => p[0] > last));
      drawTrend(dev);
    } catch (e) {
      // The trend stays as the readings draw it; the next snapshot tries again.
    }
  }

  function onSnapshot(snap) {
    if (!snap || !Array.isArray(snap.devices)) return;
    facts.snapshots++;
    setLine(snap.line);
    const seen = new Set();
    for (const d of snap.devices) {
      const dev = upsert(d, false);
      if (!dev) continue;
      seen.add(d.address);
      $("devices").append(dev.card);  // the snapshot's order
      loadHistory(dev, d.address);
    }
    for (const [address, dev] of devices) {
      if (!seen.has(address)) { dev.card.remove(); devices.delete(address); }
    }
    $("empty").hidden = devices.size > 0;
    setStatus("live");
  }

  function parsed(handler) {
    return (ev) => {
      let data;
      try { data = JSON.parse(ev.data); } catch (e) { return; }
      handler(data);
      writeFacts();
    };
  }

  // EventSource reconnects by itself after a dropped stream; only when it
  // gives up (an error answer) is a new one made here.
  function connect() {
    const es = new EventSource("api/v1/events");
    es.addEventListener("snapshot", parsed(onSnapshot));
    es.addEventListener("reading", parsed((d) => { upsert(d, true); $("empty").hidden = devices.size > 0; }));
    es.addEventListener("line", parsed(setLine));
    es.onerror = () => {
      setStatus("reconnecting");
      if (es.readyState === EventSource.CLOSED) setTimeout(connect, 5000);
    };
  }

  // Facts for the browser test, which reads them from the DOM.
  function writeFacts() {
    const f = $("facts").dataset;
    f.lang = lang;
    f.stream = facts.stream;
    f.snapshots = facts.snapshots;
    f.readings = facts.readings;
    f.changes = facts.changes;
    f.devices = devices.size;
  }

  setStatus("connecting");
  connect();
  setInterval(() => {
    const now = performance.now();
    for (const dev of devices.values()) showAge(dev, now);
    writeFacts();
  }, 1000);
})();
