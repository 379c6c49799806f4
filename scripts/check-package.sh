#!/usr/bin/env bash
# Checks the Debian package built by package.sh: lintian (no errors; the
# warnings that stay are printed), the desktop entry and the AppStream
# metadata, then the installed programs run from the unpacked package.
set -euo pipefail
cd "$(dirname "$0")/.."
deb="$(ls build/qh7421d_*.deb | head -n 1)"
echo "checking $deb"

# Errors fail; warnings are shown. Root needs --allow-root.
lintian --allow-root --fail-on error --tag-display-limit 0 "$deb"

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
desktop-file-validate "$unpacked"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml

bash tests/package/test_installed.sh "$deb"
