#!/usr/bin/env bash
# Installs everything the build, the tool and the tests need on Debian 12.
# Idempotent: returns at once when every package is already present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-serialport-dev libqt6serialport6 qt6-qpa-plugins
  qt6-svg-dev
  # the charts' drawing (chart/plot_chart.cpp)
  libqcustomplot-dev
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n  # the window's catalogues: lupdate, lrelease, Qt's own texts
  libmosquitto-dev mosquitto openssl
  mosquitto-clients  # the Windows checks' subscriber (scripts/windows/test.sh)
  libtomlplusplus-dev libsystemd-dev systemd faketime
  ser2net
  socat  # the chaos run's listener for the gateways' watchdog pings (bench/chaos)
  lintian help2man desktop-file-utils appstream dpkg-dev fakeroot file
  ccache ninja-build
  libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libmodbus-dev
  fonts-wqy-zenhei fonts-dejavu-core
  xvfb xauth xdotool imagemagick x11-utils
  clang libclang-rt-14-dev
  # the Windows programs: the cross compiler (posix threads, for std::thread
  # and Qt), GoogleTest's sources built with it, Wine (64-bit only) to run
  # them, the installer (NSIS) and the zip
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest
  wine wine64 nsis zip unzip librsvg2-bin
  # Wine's Tahoma, the font Windows gives the window (scripts/windows/test.sh)
  fonts-wine
  # reads the window's text boxes back from its screenshot under Wine
  tesseract-ocr tesseract-ocr-eng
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
