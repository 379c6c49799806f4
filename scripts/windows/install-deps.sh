#!/usr/bin/env bash
# What the Windows cross build and its tests under Wine need on Debian 12,
# beside scripts/install-deps.sh. Idempotent.
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix   # the cross compiler (posix threads, for std::thread and Qt)
  googletest                   # GoogleTest sources, built with the cross compiler
  wine wine64                  # runs the programs and tests (64-bit only)
  xvfb xdotool imagemagick x11-utils fonts-wqy-zenhei   # the window on a virtual display
  cmake ninja-build dpkg-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
