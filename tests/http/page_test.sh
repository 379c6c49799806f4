#!/usr/bin/env bash
# The live status page in headless Chromium against a running server:
#   bash tests/http/page_test.sh URL [OUTDIR]    (or QH_PAGE_URL=URL)
# OUTDIR receives the screenshots (page-LANG-WIDTHxHEIGHT.png) to look at;
# QH_PAGE_INTERVAL is the server's poll interval in seconds (default 1).
set -euo pipefail
url="${1:-${QH_PAGE_URL:-}}"
[ -n "$url" ] || { echo "usage: page_test.sh URL [OUTDIR]" >&2; exit 2; }
exec python3 "$(dirname "$0")/page_test.py" "$url" "${2:-$(mktemp -d /tmp/qh-page-XXXXXX)}"
