#!/usr/bin/env bash
# Builds the Debian package build/qh7421d_<version>_<arch>.deb with CPack,
# with Debian's hardening flags.
#   bash scripts/package.sh                  # the programs only, in build-pkg/
#   bash scripts/package.sh DIR [ARGS...]    # in DIR, with more CMake ARGS
# The test command packages its own build (build-test/, tests included), so
# the package comes from the objects the tests ran.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
dir="${1:-build-pkg}"
shift || true
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD"
fi
generator=()
if command -v ninja >/dev/null && [ ! -f "$dir/CMakeCache.txt" ]; then generator=(-G Ninja); fi
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
# The programs are stripped in the package, so no debug information is made.
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS | sed 's/\(^\| \)-g\( \|$\)/ /')"
# A later -DQH_TESTS=ON among ARGS wins.
cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DQH_TESTS=OFF -DQH_PACKAGE=ON "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
rm -f "$dir"/qh7421d_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
mkdir -p build
deb="$(ls "$dir"/qh7421d_*.deb)"
rm -f build/qh7421d_*.deb
cp "$deb" build/
echo "build/$(basename "$deb")"
