#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for a
# bounded time: 20 s by default, or the number of seconds given as $1.
#   bash scripts/fuzz.sh          # short run (part of scripts/test.sh)
#   bash scripts/fuzz.sh 3600     # an hour each, by hand
# New inputs go to build-fuzz/corpus/<target>; the seeds in fuzz/ stay as
# they are. A crash leaves its input in build-fuzz/artifacts/ and fails.
# QH_FUZZ_BUILD names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
dir="${QH_FUZZ_BUILD:-build-fuzz}"

targets=(
  "fuzz_numeric_text:fuzz/protocol/corpus_numeric_text"
  "fuzz_decode_readings:fuzz/protocol/corpus_decode_readings"
  "fuzz_reply_validation:fuzz/protocol/corpus_reply_validation"
  "fuzz_comm_set:fuzz/app/corpus_comm_set"
  "fuzz_receive_buffer:fuzz/serial/corpus_receive_buffer"
)
names=()
for t in "${targets[@]}"; do names+=("${t%%:*}"); done

CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQH_FUZZ=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target "${names[@]}"

mkdir -p "$dir/artifacts"
for t in "${targets[@]}"; do
  name="${t%%:*}"
  seeds="${t#*:}"
  mkdir -p "$dir/corpus/$name"
  echo "== $name: ${seconds} s"
  log="$dir/artifacts/$name.log"
  if ! "$dir/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$dir/artifacts/$name-" "$dir/corpus/$name" "$seeds" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "$name failed: the input is in $dir/artifacts/"
    exit 1
  fi
  tail -n 12 "$log"
done
