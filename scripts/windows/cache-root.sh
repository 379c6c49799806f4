#!/usr/bin/env bash
# Prints the folder that keeps what the Windows builds and tests make once
# (the static Qt, the libraries, a Wine prefix), making it if needed:
# $QH_WIN_QT_CACHE, else /var/cache/qh7421d-win, which is root's; a plain
# user falls back to their own cache.
set -euo pipefail
root="${QH_WIN_QT_CACHE:-/var/cache/qh7421d-win}"
if ! mkdir -p "$root" 2>/dev/null || [ ! -w "$root" ]; then
  if [ -n "${QH_WIN_QT_CACHE:-}" ]; then echo "cache $root is not writable" >&2; exit 1; fi
  root="${XDG_CACHE_HOME:-$HOME/.cache}/qh7421d-win"
  mkdir -p "$root"
fi
cd "$root" && pwd
