#!/usr/bin/env bash
# Makes DIR a new Wine prefix (64-bit) for the installer test: a copy of
# one made once per Wine version and kept untouched in a cache outside the
# work tree, since wineboot takes 10 s to minutes on each fresh clone.
#   wine-prefix.sh DIR      # DIR must not exist yet
#   QH_WIN_QT_CACHE         cache root (default /var/cache/qh7421d-win, as
#                           for the Windows Qt; else ~/.cache/qh7421d-win)
set -euo pipefail
dest="${1:?usage: wine-prefix.sh DIR}"
[ ! -e "$dest" ] || { echo "wine-prefix: $dest exists" >&2; exit 1; }

cache_root="${QH_WIN_QT_CACHE:-/var/cache/qh7421d-win}"
if ! mkdir -p "$cache_root" 2>/dev/null || [ ! -w "$cache_root" ]; then
  cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/qh7421d-win"
  mkdir -p "$cache_root"
fi
version="$(wine --version 2>/dev/null)"
template="$cache_root/wine-prefix-${version//[^A-Za-z0-9.-]/_}"

# Made aside and moved into place whole, under a lock: two runs at once
# neither see half a prefix nor make it twice.
exec 9>"$template.lock"
flock 9
if [ ! -f "$template/system.reg" ]; then
  rm -rf "$template.new"
  WINEPREFIX="$template.new" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d" \
    wine wineboot -i >/dev/null 2>&1
  WINEPREFIX="$template.new" wineserver -w
  [ -d "$template.new/drive_c/windows/system32" ] || { echo "wine-prefix: wineboot made no prefix" >&2; exit 1; }
  mv "$template.new" "$template"
fi
cp -a "$template" "$dest"
