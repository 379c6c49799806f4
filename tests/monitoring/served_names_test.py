#!/usr/bin/env python3
"""The shipped dashboard and alerting rules against a live gateway.

1. The dashboard's JSON: well-formed (no key given twice), unique panel ids
   (rows' panels too), refIds unique in a panel, the variables datasource,
   instance and device, every panel on the datasource variable, and no
   $variable that is neither declared nor one of Grafana's own.
2. Every expression (panels, annotations, variables' label_values, the
   rules) parses: promtool check rules on a file of recording rules made of
   them, Grafana's variables put in as a value.
3. A gateway on the simulated bus with CSV, MQTT (a mosquitto of its own)
   and its listener; every series name in every expression is in its
   /metrics, or is Prometheus' own (up, ALERTS); the labels of its matchers,
   its by/on lists and its legend are those series' (or job and instance).
  served_names_test.py CLI SIM PROMTOOL RULES DASHBOARD
Exit code 77 (skipped) without mosquitto.
"""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

import yaml

# Series of Prometheus itself that the rules and the dashboard may name.
PROMETHEUS_OWN = {"up", "ALERTS"}
# Labels Prometheus gives every series of a scrape.
TARGET_LABELS = {"job", "instance"}
# Grafana's global variables.
GRAFANA_OWN = {"__rate_interval", "__interval", "__interval_ms", "__range", "__range_s", "__range_ms"}
KEYWORDS = {"by", "without", "on", "ignoring", "group_left", "group_right", "bool", "and", "or", "unless",
            "offset", "inf", "nan", "atan2"}

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, file=sys.stderr)


def no_duplicate_keys(pairs):
    keys = [k for k, _ in pairs]
    for key in set(keys):
        if keys.count(key) > 1:
            fail(f"dashboard: the key {key!r} twice in one object")
    return dict(pairs)


def with_values(expr):
    """Grafana's variables put in as values: what Prometheus would be sent."""
    expr = re.sub(r"\$(__rate_interval|__interval|__range)\b|\$\{(__rate_interval|__interval|__range)\}", "1m", expr)
    return re.sub(r"\$\{?(\w+)\}?", ".*", expr)


def series_names(expr):
    """The series names an expression selects."""
    text = re.sub(r'"(?:[^"\\]|\\.)*"|\'(?:[^\'\\]|\\.)*\'|`[^`]*`', '""', expr)
    text = re.sub(r"\{[^}]*\}", " ", text)   # label matchers
    text = re.sub(r"\[[^\]]*\]", " ", text)  # ranges and subqueries
    text = re.sub(r"\b(by|without|on|ignoring|group_left|group_right)\s*\([^)]*\)", " ", text)
    names = set()
    for match in re.finditer(r"[A-Za-z_:][A-Za-z0-9_:]*", text):
        before = text[match.start() - 1] if match.start() > 0 else " "
        if before.isdigit() or before == ".":
            continue  # 1e3, 5m
        if re.match(r"\s*\(", text[match.end():]) or match.group() in KEYWORDS:
            continue  # a function or an aggregation
        names.add(match.group())
    return names


def selectors(expr):
    """(series name, label names of its matchers) of each selector with matchers."""
    found = []
    for match in re.finditer(r'([A-Za-z_:][A-Za-z0-9_:]*)\s*\{((?:[^}"]|"(?:[^"\\]|\\.)*")*)\}', expr):
        found.append((match.group(1), set(re.findall(r'(\w+)\s*(?:=~|!~|!=|=)\s*"', match.group(2)))))
    return found


def grouping_labels(expr):
    """Label names of by, without, on, ignoring and group_left/right lists."""
    labels = set()
    for group in re.findall(r"\b(?:by|without|on|ignoring|group_left|group_right)\s*\(([^)]*)\)", expr):
        labels.update(l.strip() for l in group.split(",") if l.strip())
    return labels


def dashboard_expressions(path):
    """(where, expression) of every query of the dashboard, after its checks."""
    with open(path, encoding="utf-8") as f:
        dash = json.load(f, object_pairs_hook=no_duplicate_keys)
    variables = {v.get("name"): v for v in dash.get("templating", {}).get("list", [])}
    for name, kind in (("datasource", "datasource"), ("instance", "query"), ("device", "query")):
        if variables.get(name, {}).get("type") != kind:
            fail(f"dashboard: no {kind} variable {name!r}")
    if variables.get("datasource", {}).get("query") != "prometheus":
        fail("dashboard: the datasource variable does not list Prometheus data sources")

    panels, ids = [], []
    for panel in dash.get("panels", []):
        panels.append(panel)
        panels.extend(panel.get("panels", []))  # a collapsed row holds its own
    for panel in panels:
        ids.append(panel.get("id"))
        for key in ("type", "title", "gridPos"):
            if key not in panel:
                fail(f"dashboard: panel {panel.get('id')} has no {key}")
        if panel.get("type") == "row":
            continue
        if panel.get("datasource", {}).get("uid") != "${datasource}":
            fail(f"dashboard: panel {panel.get('title')!r} is not on the datasource variable")
        refs = [t.get("refId") for t in panel.get("targets", [])]
        if not refs or len(set(refs)) != len(refs) or None in refs:
            fail(f"dashboard: panel {panel.get('title')!r} has no queries or refIds not unique: {refs}")
    if None in ids or len(set(ids)) != len(ids):
        fail(f"dashboard: panel ids are not unique: {sorted(i for i in ids if ids.count(i) > 1)}")

    found, legends = [], []

    def walk(node, where):
        if isinstance(node, dict):
            here = node.get("title") or node.get("name") or where
            for key, value in node.items():
                if key == "expr" and isinstance(value, str):
                    found.append((f"dashboard {here!r}", value))
                    legend = node.get("legendFormat", "") + node.get("textFormat", "")
                    legends.append((f"dashboard {here!r}", value, set(re.findall(r"\{\{\s*(\w+)\s*\}\}", legend))))
                else:
                    walk(value, here)
        elif isinstance(node, list):
            for item in node:
                walk(item, where)

    walk(dash.get("panels", []), "panels")
    walk(dash.get("annotations", {}), "annotations")
    for name, variable in variables.items():
        if variable.get("type") != "query":
            continue
        query = variable.get("query")
        query = query.get("query") if isinstance(query, dict) else query
        inner = re.fullmatch(r"\s*label_values\((.*),\s*\w+\s*\)\s*", query or "")
        if not inner:
            fail(f"dashboard: variable {name!r} is not label_values(SERIES, LABEL): {query!r}")
            continue
        found.append((f"dashboard variable {name!r}", inner.group(1)))
    for where, expr in found:
        for used in re.findall(r"\$\{?(\w+)\}?", expr):
            if used not in variables and used not in GRAFANA_OWN:
                fail(f"{where}: ${used} is no variable of the dashboard")
    return found, legends


def rule_expressions(path):
    with open(path, encoding="utf-8") as f:
        rules = yaml.safe_load(f)
    return [(f"rule {r.get('alert') or r.get('record')}", r["expr"]) for g in rules["groups"] for r in g["rules"]]


def check_syntax(promtool, expressions, work):
    rules = {"groups": [{"name": "syntax", "rules": [
        {"record": f"syntax:check{i}", "expr": with_values(expr)} for i, (_, expr) in enumerate(expressions)]}]}
    path = os.path.join(work, "syntax.rules.yml")
    with open(path, "w", encoding="utf-8") as f:
        yaml.safe_dump(rules, f)
    run = subprocess.run([promtool, "check", "rules", path], capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        fail("an expression does not parse:\n" + run.stdout + run.stderr + "\n" +
             "\n".join(f"  syntax:check{i}: {where}: {expr}" for i, (where, expr) in enumerate(expressions)))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, deadline_s, probe):
    deadline = time.monotonic() + deadline_s
    while time.monotonic() < deadline:
        result = probe()
        if result:
            return result
        time.sleep(0.1)
    raise TimeoutError(f"{what} within {deadline_s} s")


def served_metrics(cli, sim, work, processes):
    sim_out = open(os.path.join(work, "sim.out"), "w+")
    processes.append(subprocess.Popen([sim, "--address", "1,5", "--fixed"], stdout=sim_out,
                                      stderr=open(os.path.join(work, "sim.err"), "w")))
    pty = wait_for("the simulator's pseudo-terminal", 10,
                   lambda: open(os.path.join(work, "sim.out")).readline().strip())
    broker_port, http_port = free_port(), free_port()
    with open(os.path.join(work, "mosquitto.conf"), "w") as f:
        f.write(f"listener {broker_port} 127.0.0.1\nallow_anonymous true\npersistence false\n")
    processes.append(subprocess.Popen(["mosquitto", "-c", os.path.join(work, "mosquitto.conf")],
                                      stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "mosquitto.log"), "w")))

    def broker_listens():
        try:
            socket.create_connection(("127.0.0.1", broker_port), timeout=1).close()
            return True
        except OSError:
            return False

    wait_for("mosquitto listening", 10, broker_listens)
    config = os.path.join(work, "line1.toml")
    with open(config, "w") as f:
        f.write(f'[line]\nport = "{pty}"\nbaud = 9600\ninterval_ms = 200\n\n'
                '[[device]]\naddress = 1\nname = "chamber-1"\n\n[[device]]\naddress = 5\n\n'
                f'[csv]\ndir = "{os.path.join(work, "csv")}"\n\n'
                f'[mqtt]\nurl = "mqtt://127.0.0.1:{broker_port}/site"\n\n'
                f'[http]\nlisten = "127.0.0.1:{http_port}"\n')
    gateway_err = os.path.join(work, "gateway.err")
    processes.append(subprocess.Popen([cli, "gateway", config], stdout=subprocess.DEVNULL, stderr=open(gateway_err, "w")))

    def both_read():
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{http_port}/metrics", timeout=2) as r:
                text = r.read().decode()
        except OSError:
            return None
        ready = all(f'qh7421d_temperature_celsius{{address="{a}"' in text for a in (1, 5))
        return text if ready else None

    try:
        return wait_for("both devices' temperature in /metrics", 20, both_read)
    except TimeoutError:
        print(open(gateway_err).read(), file=sys.stderr)
        raise


def main():
    cli, sim, promtool, rules_path, dashboard_path = sys.argv[1:6]
    if not shutil.which("mosquitto"):
        print("mosquitto is not installed (Debian's mosquitto): skipped")
        return 77
    dashboard, legends = dashboard_expressions(dashboard_path)
    expressions = dashboard + rule_expressions(rules_path)
    processes = []
    with tempfile.TemporaryDirectory() as work:
        try:
            check_syntax(promtool, expressions, work)
            metrics = served_metrics(cli, sim, work, processes)
        finally:
            for process in reversed(processes):
                process.terminate()
            for process in reversed(processes):
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
    served = {}  # series name: its label names, and the target's that Prometheus adds
    for line in metrics.splitlines():
        if line and not line.startswith("#"):
            name, _, rest = line.partition("{")
            name = name.split(" ")[0]
            labels = set(re.findall(r'(\w+)="', rest.rpartition("}")[0])) if rest else set()
            served.setdefault(name, set(TARGET_LABELS)).update(labels)
    print(f"{len(served)} series names served, {len(expressions)} expressions checked")
    for where, expr in expressions:
        names = series_names(with_values(expr))
        if not names:
            fail(f"{where}: no series name found in {expr!r}")
        for name in sorted(names - served.keys() - PROMETHEUS_OWN):
            fail(f"{where}: {name} is not served by the gateway (in {expr!r})")
        # The labels it matches on, groups by and shows, where its series are served.
        for name, labels in selectors(expr):
            for label in sorted(labels - served.get(name, labels)):
                fail(f"{where}: {name} has no label {label!r} (in {expr!r})")
        known = set().union(*(served.get(name, set()) for name in names))
        if names <= served.keys():
            for label in sorted(grouping_labels(expr) - known):
                fail(f"{where}: no series of {sorted(names)} has a label {label!r} (in {expr!r})")
    for where, expr, shown in legends:
        names = series_names(with_values(expr))
        known = set().union(*(served.get(name, set()) for name in names))
        if names <= served.keys():
            for label in sorted(shown - known):
                fail(f"{where}: the legend shows {{{{{label}}}}}, which no series of {sorted(names)} has")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
