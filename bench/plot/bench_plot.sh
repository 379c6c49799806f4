#!/usr/bin/env bash
# Builds and runs bench_plot: qh7421d-cli plot beside gnuplot on logs of 10
# to 1,000,000 polls, size after size. gnuplot is installed here if missing
# (it is a yardstick for this benchmark only). Extra arguments go to
# bench_plot, e.g. --runs 9, --rows 10,1000,10000000, or --keep /tmp/bench-plot
# to look at the charts afterwards.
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
