#!/usr/bin/env bash
# Builds a static Qt (qtbase only) for x86_64-w64-mingw32 from Debian's
# qt6-base source, into a cache outside the work tree, and prints the install
# prefix as the last line of stdout. Returns at once when that build exists.
#
# Environment:
#   QH_WIN_QT_CACHE  cache root (default /var/cache/qh7421d-win)
#   QH_WIN_QT_JOBS   parallel build jobs (default: the machine's cores)
#   QH_WIN_QT_NICE   niceness for the compile (default 15)
set -euo pipefail

# Only the prefix goes to stdout, so callers can take it with `| tail -n1`.
exec 3>&1 1>&2

here="$(cd "$(dirname "$0")" && pwd)"
qt_version=6.4.2
jobs="${QH_WIN_QT_JOBS:-$(nproc)}"
niceness="${QH_WIN_QT_NICE:-15}"
toolchain_src="$here/mingw-toolchain.cmake"

log() { printf 'build-qt: %s\n' "$*"; }
die() { printf 'build-qt: error: %s\n' "$*"; exit 1; }

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

cache_root="$(bash "$here/cache-root.sh")" || die "no cache folder"

# Feature switches: everything the tools do not use is off to save build time.
# network stays on for QTcpSocket lines. tabletevent is off because Debian's
# dfsg tarball drops wintab.h; dynamicgl must follow opengl or
# qwindowswindow.cpp does not compile.
qt_options=(
  -DBUILD_SHARED_LIBS=OFF
  -DCMAKE_BUILD_TYPE=Release
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DFEATURE_opengl=OFF
  -DFEATURE_dynamicgl=OFF
  -DFEATURE_dbus=OFF
  -DFEATURE_sql=OFF
  # QCustomPlot's header includes Qt Print Support, whose QPrinter needs pdf.
  -DFEATURE_printsupport=ON
  -DFEATURE_pdf=ON
  -DFEATURE_concurrent=OFF
  -DFEATURE_testlib=OFF
  -DFEATURE_xml=OFF
  -DFEATURE_vulkan=OFF
  -DFEATURE_icu=OFF
  -DFEATURE_tabletevent=OFF
  -DFEATURE_network=ON
  # Not used by the programs; off, they take about a fifth of the build.
  # GDI draws the fonts, so the bundled FreeType is not needed either.
  # inputdialog stays on: the windowsvista style includes its header
  # whatever the feature says. directwrite and directwrite3 go with
  # direct2d: their font engine and database are only compiled with
  # Direct2D, yet still called without it (the print engine too).
  -DFEATURE_direct2d=OFF
  -DFEATURE_directwrite=OFF
  -DFEATURE_directwrite3=OFF
  -DFEATURE_freetype=OFF
  -DFEATURE_ssl=OFF
  -DFEATURE_schannel=OFF
  -DFEATURE_http=OFF
  -DFEATURE_networkproxy=OFF
  -DFEATURE_localserver=OFF
  -DFEATURE_udpsocket=OFF
  -DFEATURE_tuiotouch=OFF
  -DFEATURE_jpeg=OFF
  -DFEATURE_gif=OFF
  -DFEATURE_movie=OFF
  # Nothing draws through a graphics scene.
  -DFEATURE_graphicsview=OFF
  -DFEATURE_textmarkdownreader=OFF
  -DFEATURE_textmarkdownwriter=OFF
  -DFEATURE_textodfwriter=OFF
  -DFEATURE_sessionmanager=OFF
  -DFEATURE_systemtrayicon=OFF
  -DFEATURE_hijricalendar=OFF
  -DFEATURE_islamiccivilcalendar=OFF
  -DFEATURE_jalalicalendar=OFF
  -DFEATURE_calendarwidget=OFF
  -DFEATURE_colordialog=OFF
  -DFEATURE_columnview=OFF
  -DFEATURE_datetimeedit=OFF
  -DFEATURE_dial=OFF
  -DFEATURE_dockwidget=OFF
  -DFEATURE_filedialog=OFF
  -DFEATURE_fontcombobox=OFF
  -DFEATURE_fontdialog=OFF
  -DFEATURE_keysequenceedit=OFF
  -DFEATURE_lcdnumber=OFF
  -DFEATURE_mdiarea=OFF
  -DFEATURE_progressdialog=OFF
  -DFEATURE_splashscreen=OFF
  -DFEATURE_syntaxhighlighter=OFF
  -DFEATURE_toolbox=OFF
  -DFEATURE_undocommand=OFF
  -DFEATURE_undogroup=OFF
  -DFEATURE_undostack=OFF
  -DFEATURE_undoview=OFF
  -DFEATURE_whatsthis=OFF
  -DFEATURE_wizard=OFF
)

have_pkg() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

ensure_packages() {
  local p missing=()
  for p in "$@"; do have_pkg "$p" || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq \
    --no-install-recommends "${missing[@]}"
}

# qt6-base-dev gives the host tools (moc, rcc, uic) the cross build runs.
ensure_packages g++-mingw-w64-x86-64-posix dpkg-dev cmake ninja-build perl \
  xz-utils qt6-base-dev

# The cross Qt reuses the host moc/rcc/uic, so both must be the same release.
host_qt_src_version="$(dpkg-query -W -f='${source:Version}' qt6-base-dev)"
case "$host_qt_src_version" in
  "$qt_version"+*|"$qt_version"-*) ;;
  *) die "host qt6-base-dev is $host_qt_src_version, need $qt_version" ;;
esac
host_multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
host_cmake_dir="/usr/lib/$host_multiarch/cmake"
[ -f "$host_cmake_dir/Qt6HostInfo/Qt6HostInfoConfig.cmake" ] ||
  die "host Qt cmake files missing in $host_cmake_dir"

# The key covers everything that changes the result, so a new option or a new
# Debian revision builds beside the old one instead of mixing with it.
key="$({
  echo "qt=$qt_version deb=$host_qt_src_version"
  printf '%s\n' "${qt_options[@]}"
  cat "$toolchain_src"
} | sha256sum | cut -c1-12)"
prefix="$cache_root/qt-$qt_version-$key"
stamp="$prefix/.qh-build-complete"

if [ -f "$stamp" ]; then
  echo "$prefix" >&3
  exit 0
fi

# One build per key at a time; a second caller waits, then finds the stamp.
exec 9>"$cache_root/.qt-$qt_version-$key.lock"
flock 9
if [ -f "$stamp" ]; then
  echo "$prefix" >&3
  exit 0
fi

# --- sources, kept in the cache so a rebuild does not download again -------
. "$here/deb-source.sh"
base_src="$cache_root/sources/qt6-base_$host_qt_src_version"
fetch_deb_source "$cache_root" "qt6-base=$host_qt_src_version" "$base_src"

# --- build -------------------------------------------------------------------
work="$cache_root/qt-$qt_version-$key.build"
mkdir -p "$work"
if [ ! -f "$work/.unpacked" ]; then
  unpack_deb_source "$work/src" "$base_src"
  touch "$work/.unpacked"
fi

# A prefix without stamp is a half install; start it clean.
rm -rf "$prefix"
mkdir -p "$prefix"
# The installed qt-cmake chain-loads this copy, so the Qt stays usable
# wherever the work tree goes.
toolchain="$prefix/mingw-toolchain.cmake"
cp "$toolchain_src" "$toolchain"

# Only lower priority: a caller already under nice keeps its own level.
current_nice="$(nice)"
nice_cmd=()
[ "$current_nice" -ge "$niceness" ] || nice_cmd=(nice -n "$((niceness - current_nice))")

build_log="$work/build.log"
: > "$build_log"
started="$(date +%s)"

configure_args=(
  -S "$work/src" -B "$work/build" -G Ninja
  -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  -DCMAKE_INSTALL_PREFIX="$prefix"
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir"
  "${qt_options[@]}"
)
log "configuring into $work/build (log: $build_log)"
{
  echo "cmake ${configure_args[*]}"
  cmake "${configure_args[@]}"
} >> "$build_log" 2>&1 || { tail -n 60 "$build_log"; die "configure failed"; }

log "building with $jobs jobs"
"${nice_cmd[@]}" cmake --build "$work/build" --parallel "$jobs" 2>&1 |
  tee -a "$build_log" | grep --line-buffered -E '^\[[0-9]+/[0-9]+\]|error|FAILED' |
  awk '/^\[/ { n++; if (n % 100) next } { print; fflush() }' ||
  { tail -n 60 "$build_log"; die "build failed (tree kept in $work)"; }
# A failing ninja can hide behind the filter above; check its log too.
grep -q '^ninja: build stopped' "$build_log" && {
  tail -n 60 "$build_log"; die "build failed (tree kept in $work)"; }

log "installing into $prefix"
cmake --install "$work/build" >> "$build_log" 2>&1 ||
  { tail -n 30 "$build_log"; die "install failed"; }

elapsed=$(( $(date +%s) - started ))
{
  echo "qt $qt_version from Debian qt6-base $host_qt_src_version"
  echo "built $(date -u +%Y-%m-%dT%H:%M:%SZ) in ${elapsed}s with $jobs jobs"
  echo "cmake ${configure_args[*]}"
} > "$prefix/qh-build-info.txt"
cp "$build_log" "$prefix/qh-build.log"
# Written last: its presence means the install is whole.
cp "$prefix/qh-build-info.txt" "$stamp"
rm -rf "$work"
log "done in ${elapsed}s"
echo "$prefix" >&3
