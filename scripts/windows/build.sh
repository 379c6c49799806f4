#!/usr/bin/env bash
# Cross-builds the Windows programs on Linux into build-win/ (or the folder
# given as $1): qh7421d.exe, qh7421d-cli.exe and the test program
# win_line_tests.exe, each standalone (static Qt, static MinGW runtime).
# Its tests run under Wine (ctest --test-dir build-win) when QH_HOST_BUILD
# names a Linux build with the simulator and the CLI tests (build-test).
# The static Qt comes from scripts/windows/build-qt.sh (cached after its
# first, long build), libmosquitto and QCustomPlot from build-libs.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir="${1:-build-win}"

qt_prefix="$(bash scripts/windows/build-qt.sh | tail -n1)"
[ -f "$qt_prefix/lib/cmake/Qt6/Qt6Config.cmake" ] || { echo "build.sh: no Qt in $qt_prefix" >&2; exit 1; }
libs_prefix="$(bash scripts/windows/build-libs.sh "$qt_prefix" | tail -n1)"
[ -f "$libs_prefix/lib/libmosquitto_static.a" ] || { echo "build.sh: no libraries in $libs_prefix" >&2; exit 1; }

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD"
fi
generator=()
if [ ! -f "$dir/CMakeCache.txt" ]; then generator=(-G Ninja); fi
# The libraries found in the cache are found again each time: a new
# build-libs.sh makes a new prefix, and cached paths would keep the old one.
found_libraries=(-UMOSQUITTO_INCLUDE_DIR -UMOSQUITTO_STATIC_LIBRARY -UQCUSTOMPLOT_INCLUDE_DIR
  -UQCUSTOMPLOT_STATIC_LIBRARY -UCPP_HTTPLIB_INCLUDE_DIR)
# QT_HOST_PATH: moc, rcc and uic of the Linux Qt (the same 6.4.2) run here.
cmake -S . -B "$dir" "${generator[@]}" "${found_libraries[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/scripts/windows/mingw-toolchain.cmake" \
  -DCMAKE_PREFIX_PATH="$qt_prefix;$libs_prefix" -DCMAKE_FIND_ROOT_PATH="$qt_prefix;$libs_prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
  -DCMAKE_BUILD_TYPE=Release -DQH_BENCH=OFF "${launcher[@]}" \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine -DQH_HOST_BUILD="${QH_HOST_BUILD:-}" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target qh7421d qh7421d-cli win_line_tests win_window_tests
# Release programs without their symbols: a quarter of the size.
for exe in qh7421d qh7421d-cli win_line_tests win_window_tests; do
  x86_64-w64-mingw32-strip "$dir/$exe.exe"
done
ls -l "$dir"/*.exe
