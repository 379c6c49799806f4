#!/usr/bin/env bash
# Installs what is missing on Debian 12, as root or through sudo:
#   bash scripts/install-deps.sh run   what run.sh needs: the window and the simulated sensor
#   bash scripts/install-deps.sh       everything: the run set, then what the tests, the
#                                      package and the Windows build need
# Idempotent: returns at once when every package is already present.
set -euo pipefail

# The window and the simulator: built, then run (on Xvfb when there is no display).
run_packages=(
  build-essential cmake pkg-config ccache ninja-build
  qt6-base-dev qt6-serialport-dev libqt6serialport6 qt6-qpa-plugins libgl-dev
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n  # the window's catalogues: lupdate, lrelease, Qt's own texts
  # Configuring the project finds the command line's libraries too, though
  # run.sh builds neither it nor them: the charts (chart/), libmosquitto's
  # header (mqtt/), toml++ (gateway/), libsystemd's header (process/) and
  # cpp-httplib (http/).
  qt6-svg-dev libqcustomplot-dev libmosquitto-dev libtomlplusplus-dev libsystemd-dev
  libcpp-httplib-dev
  # the listener's web configuration (http/web_config, web_security): libyaml
  # reads the YAML file and gives each node's line for messages, without
  # exceptions; OpenSSL for TLS; libxcrypt's crypt_rn checks bcrypt hashes
  libyaml-dev libssl-dev libcrypt-dev
  fonts-wqy-zenhei fonts-dejavu-core  # the window's Chinese and Latin texts
  xvfb x11-utils  # a virtual display and xdpyinfo, when there is no display
)

# The rest: tests, benchmarks, fuzzing, the chaos run, the package and the
# Windows programs.
test_packages=(
  mosquitto openssl
  prometheus  # promtool and a real Prometheus scrape the HTTP listener (tests/http)
  mosquitto-clients  # the Windows checks' subscriber (scripts/windows/test.sh)
  curl jq  # the Windows checks ask the gateway's listener under Wine from Linux
  systemd faketime
  ser2net
  socat  # the chaos run's listener for the gateways' watchdog pings (bench/chaos)
  lintian help2man desktop-file-utils appstream dpkg-dev fakeroot file
  libgtest-dev libgmock-dev libbenchmark-dev
  libmodbus-dev
  python3-pymodbus mbpoll  # a Modbus TCP server no one here wrote (tests/net), and the yardstick of a read (bench/)
  xauth xdotool imagemagick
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
  # the gateway's status page in a real browser, driven over DevTools (tests/http)
  chromium python3
  python3-yaml  # the monitoring tests read and write Prometheus' rule files (tests/monitoring)
)

case "${1:-all}" in
  run) packages=("${run_packages[@]}") ;;
  all) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: install-deps.sh [run|all]" >&2; exit 2 ;;
esac

# One query for the whole list: fast when everything is there. It fails
# for a package never installed, which is then missing.
installed=" $({ dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true; } |
  awk '$2 == "install" && $3 == "ok" && $4 == "installed" {print $1}' | tr '\n' ' ')"
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
