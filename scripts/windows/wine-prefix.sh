#!/usr/bin/env bash
# Makes DIR a new Wine prefix for the installer test, in the caller's Wine
# settings (WINEARCH, WINEDLLOVERRIDES ...): a copy of
# one made once per Wine version and kept untouched in a cache outside the
# work tree, since wineboot takes 10 s to minutes on each fresh clone.
#   wine-prefix.sh DIR      # DIR must not exist yet
# The cache is the Windows Qt's (scripts/windows/cache-root.sh).
set -euo pipefail
dest="${1:?usage: wine-prefix.sh DIR}"
[ ! -e "$dest" ] || { echo "wine-prefix: $dest exists" >&2; exit 1; }

cache_root="$(bash "$(dirname "$0")/cache-root.sh")"
version="$(wine --version 2>/dev/null)"
template="$cache_root/wine-prefix-${version//[^A-Za-z0-9.-]/_}"

# Made aside and moved into place whole, under a lock: two runs at once
# neither see half a prefix nor make it twice.
exec 9>"$template.lock"
flock 9
if [ ! -f "$template/system.reg" ]; then
  rm -rf "$template.new"
  WINEPREFIX="$template.new" wine wineboot -i >/dev/null 2>&1
  WINEPREFIX="$template.new" wineserver -w
  [ -d "$template.new/drive_c/windows/system32" ] || { echo "wine-prefix: wineboot made no prefix" >&2; exit 1; }
  mv "$template.new" "$template"
fi
cp -a "$template" "$dest"
