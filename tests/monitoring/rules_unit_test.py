#!/usr/bin/env python3
"""promtool test rules on the shipped alerting rules.

promtool compares every annotation of an alert that fires; the tests name
the summaries (the device, the gateway), not the long descriptions, so they
run on a copy of the rules without descriptions, in a folder of its own
beside a copy of the tests. Every other field is the shipped file's.
  rules_unit_test.py PROMTOOL RULES TESTS
"""
import os
import shutil
import subprocess
import sys
import tempfile

import yaml


def main():
    promtool, rules_path, tests_path = sys.argv[1:4]
    with open(rules_path, encoding="utf-8") as f:
        rules = yaml.safe_load(f)
    stripped = 0
    for group in rules["groups"]:
        for rule in group["rules"]:
            if rule.get("annotations", {}).pop("description", None) is not None:
                stripped += 1
    if stripped == 0:
        print("no description was found to take off: is this the rules file?", file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "qh7421d.rules.yml"), "w", encoding="utf-8") as f:
            yaml.safe_dump(rules, f, allow_unicode=True)
        shutil.copy(tests_path, os.path.join(work, "tests.yml"))
        run = subprocess.run([promtool, "test", "rules", "tests.yml"], cwd=work, timeout=60)
        return run.returncode


if __name__ == "__main__":
    sys.exit(main())
