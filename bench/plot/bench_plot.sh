#!/usr/bin/env bash
# Builds and runs bench_plot: qh7421d-cli plot beside gnuplot on a log of
# 1,000,000 polls. gnuplot is installed here if missing (it is a yardstick
# for this benchmark only). Extra arguments go to bench_plot, e.g. --runs 5
# or --keep /tmp/bench-plot to look at both charts afterwards.
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! command -v gnuplot >/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends gnuplot-nox
fi
dir="${QH_BUILD:-build}"
if [ ! -d "$dir" ]; then bash scripts/build.sh "$dir"; fi
cmake --build "$dir" -j"$(nproc)" --target bench_plot qh7421d-cli
"$dir/bench_plot" "$@"
