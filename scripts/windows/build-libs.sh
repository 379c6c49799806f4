#!/usr/bin/env bash
# Builds the Windows programs' other libraries from Debian's source packages,
# static, for x86_64-w64-mingw32, into a cache beside the Qt of build-qt.sh,
# and prints the install prefix as the last line of stdout:
#   libmosquitto  without TLS (no OpenSSL source can be had for MinGW) and
#                 without threads (the programs run its loop themselves)
#   QCustomPlot   against that static Qt (its prefix is $1)
#   cpp-httplib   upstream's header-only httplib.h (no OpenSSL, zlib or Brotli)
# Returns at once when that build exists.
#
# Environment: QH_WIN_QT_CACHE, QH_WIN_QT_JOBS, QH_WIN_QT_NICE as build-qt.sh.
set -euo pipefail
exec 3>&1 1>&2

here="$(cd "$(dirname "$0")" && pwd)"
qt_prefix="${1:?usage: build-libs.sh QT_PREFIX}"
jobs="${QH_WIN_QT_JOBS:-$(nproc)}"
niceness="${QH_WIN_QT_NICE:-15}"

log() { printf 'build-libs: %s\n' "$*"; }
die() { printf 'build-libs: error: %s\n' "$*"; exit 1; }

[ -f "$qt_prefix/.qh-build-complete" ] || die "no finished Qt in $qt_prefix"
cache_root="$(dirname "$qt_prefix")"

# The sources of the Linux build's own packages, so both link the same code.
src_version() { dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null; }
mosquitto_version="$(src_version libmosquitto-dev)"
qcustomplot_version="$(src_version libqcustomplot-dev)"
httplib_version="$(src_version libcpp-httplib-dev)"
[ -n "$mosquitto_version" ] && [ -n "$qcustomplot_version" ] && [ -n "$httplib_version" ] ||
  die "libmosquitto-dev, libqcustomplot-dev and libcpp-httplib-dev must be installed (scripts/install-deps.sh)"

key="$({
  echo "mosquitto=$mosquitto_version qcustomplot=$qcustomplot_version httplib=$httplib_version qt=$(basename "$qt_prefix")"
  sed -n '/^# --- build/,$p' "$0"
} | sha256sum | cut -c1-12)"
prefix="$cache_root/libs-$key"
stamp="$prefix/.qh-build-complete"
[ -f "$stamp" ] && { echo "$prefix" >&3; exit 0; }

exec 9>"$cache_root/.libs-$key.lock"
flock 9
[ -f "$stamp" ] && { echo "$prefix" >&3; exit 0; }

. "$here/deb-source.sh"
mosquitto_src="$cache_root/sources/mosquitto_$mosquitto_version"
qcustomplot_src="$cache_root/sources/qcustomplot_$qcustomplot_version"
fetch_deb_source "$cache_root" "mosquitto=$mosquitto_version" "$mosquitto_src"
fetch_deb_source "$cache_root" "qcustomplot=$qcustomplot_version" "$qcustomplot_src"
httplib_src="$cache_root/sources/cpp-httplib_$httplib_version"
fetch_deb_source "$cache_root" "cpp-httplib=$httplib_version" "$httplib_src"

# --- build -------------------------------------------------------------------
work="$cache_root/libs-$key.build"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
build_log="$work/build.log"
started="$(date +%s)"
nice_cmd=()
[ "$(nice)" -ge "$niceness" ] || nice_cmd=(nice -n "$((niceness - $(nice)))")

# build NAME SOURCE CMAKE_ARGS...: configure, build and install one library.
build() {
  local name="$1" src="$2"
  shift 2
  log "building $name"
  { cmake -S "$src" -B "$work/build-$name" -G Ninja \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" &&
    "${nice_cmd[@]}" cmake --build "$work/build-$name" --parallel "$jobs" &&
    cmake --install "$work/build-$name"; } >>"$build_log" 2>&1 ||
    { tail -n 40 "$build_log"; die "$name failed (log: $build_log)"; }
}

unpack_deb_source "$work/mosquitto" "$mosquitto_src"
build mosquitto "$work/mosquitto" \
  -DCMAKE_TOOLCHAIN_FILE="$here/mingw-toolchain.cmake" \
  -DWITH_STATIC_LIBRARIES=ON -DWITH_TLS=OFF -DWITH_TLS_PSK=OFF -DWITH_THREADING=OFF \
  -DWITH_CJSON=OFF -DWITH_BROKER=OFF -DWITH_APPS=OFF -DWITH_CLIENTS=OFF \
  -DWITH_PLUGINS=OFF -DWITH_LIB_CPP=OFF -DDOCUMENTATION=OFF -DWITH_SRV=OFF

# Debian's CMake file makes a shared library; a static one (one Qt in the
# program) is a single source file, compiled here as that file would.
unpack_deb_source "$work/qcustomplot" "$qcustomplot_src"
cat >"$work/qcustomplot-static.cmake" <<'CMAKE'
cmake_minimum_required(VERSION 3.18)
project(QCustomPlotStatic LANGUAGES CXX)
set(CMAKE_AUTOMOC ON)
find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport)
add_library(QCustomPlotQt6 STATIC ${QCP_SOURCE}/qcustomplot.cpp ${QCP_SOURCE}/qcustomplot.h)
target_link_libraries(QCustomPlotQt6 PUBLIC Qt6::Widgets Qt6::PrintSupport)
install(TARGETS QCustomPlotQt6 ARCHIVE DESTINATION lib)
install(FILES ${QCP_SOURCE}/qcustomplot.h DESTINATION include)
CMAKE
mkdir -p "$work/qcustomplot-static"
cp "$work/qcustomplot-static.cmake" "$work/qcustomplot-static/CMakeLists.txt"
build qcustomplot "$work/qcustomplot-static" \
  -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
  -DQCP_SOURCE="$work/qcustomplot"

# Debian's package splits the header into a library; upstream's single
# header is the whole of it, so the programs include it as it is.
unpack_deb_source "$work/cpp-httplib" "$httplib_src"
install -D -m 644 "$work/cpp-httplib/httplib.h" "$prefix/include/httplib.h"

elapsed=$(( $(date +%s) - started ))
{
  echo "libmosquitto $mosquitto_version, QCustomPlot $qcustomplot_version and cpp-httplib $httplib_version (Debian sources)"
  echo "against $qt_prefix"
  echo "built $(date -u +%Y-%m-%dT%H:%M:%SZ) in ${elapsed}s with $jobs jobs"
} >"$prefix/qh-build-info.txt"
# Licences travel with the programs that link them.
mkdir -p "$prefix/share/licenses"
cp "$work/mosquitto/edl-v10" "$prefix/share/licenses/mosquitto-edl-v10.txt"
cp "$work/mosquitto/epl-v20" "$prefix/share/licenses/mosquitto-epl-v20.txt"
cp "$work/cpp-httplib/LICENSE" "$prefix/share/licenses/cpp-httplib-LICENSE.txt"
cp "$prefix/qh-build-info.txt" "$stamp"
rm -rf "$work"
log "done in ${elapsed}s"
echo "$prefix" >&3
