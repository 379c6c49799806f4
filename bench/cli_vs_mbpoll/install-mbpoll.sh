#!/usr/bin/env bash
# Installs Debian's mbpoll when it is missing: the yardstick of
# bench_cli_vs_mbpoll, needed by nothing else.
set -euo pipefail
if command -v mbpoll >/dev/null; then
  exit 0
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
"${sudo[@]}" apt-get install -y --no-install-recommends mbpoll
