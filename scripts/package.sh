#!/usr/bin/env bash
# Builds the Debian package build/qh7421d_<version>_<arch>.deb with CPack:
# the programs only, in build-pkg/, with Debian's hardening flags.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
dir="build-pkg"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD"
fi
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQH_TESTS=OFF -DQH_PACKAGE=ON "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$dir" -j"$(nproc)"
rm -f "$dir"/qh7421d_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
mkdir -p build
deb="$(ls "$dir"/qh7421d_*.deb)"
cp "$deb" build/
echo "build/$(basename "$deb")"
