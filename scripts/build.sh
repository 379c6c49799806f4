#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as $1), with the
# CMake options that follow; after "--", only the targets named there.
#   bash scripts/build.sh build-asan -DQH_SANITIZE=ON
#   bash scripts/build.sh build -DQH_TESTS=OFF -- qh7421d qh7421d-sim
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
shift || true
options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
[ $# -gt 0 ] && shift
targets=()
for t in "$@"; do targets+=(--target "$t"); done
# ccache, when present, makes rebuilds of unchanged sources cheap.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD"   # hits across clones and worktrees
  # With debug information ccache hashes the build's folder too, so a fresh
  # clone missed every object; its line tables then name the first clone's
  # folder, which reports only show.
  export CCACHE_NOHASHDIR=true
fi
# Ninja when the folder is new: it keeps both cores busy to the end.
generator=()
if command -v ninja >/dev/null && [ ! -f "$dir/CMakeCache.txt" ]; then generator=(-G Ninja); fi
cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${options[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
