#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for a
# bounded time: 15 s by default, or the number of seconds given as $1.
#   bash scripts/fuzz.sh          # short run (part of scripts/test.sh)
#   bash scripts/fuzz.sh 3600     # an hour each, by hand
# New inputs go to build-fuzz/corpus/<target>; the seeds in fuzz/ stay as
# they are. A crash leaves its input in build-fuzz/artifacts/ and fails.
# QH_FUZZ_BUILD names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-15}"
dir="${QH_FUZZ_BUILD:-build-fuzz}"

targets=(
  "fuzz_numeric_text:fuzz/protocol/corpus_numeric_text"
  "fuzz_decode_readings:fuzz/protocol/corpus_decode_readings"
  "fuzz_reply_validation:fuzz/protocol/corpus_reply_validation"
  "fuzz_comm_set:fuzz/app/corpus_comm_set"
  "fuzz_receive_buffer:fuzz/serial/corpus_receive_buffer"
  "fuzz_csv_log:fuzz/poll/corpus_csv_log"
  "fuzz_line_url:fuzz/protocol/corpus_line_url"
  "fuzz_mqtt_url:fuzz/mqtt/corpus_mqtt_url"
  "fuzz_telnet_codec:fuzz/protocol/corpus_telnet_codec"
  "fuzz_gateway_config:fuzz/gateway/corpus_gateway_config"
  "fuzz_command_line:fuzz/plain/corpus_command_line"
  "fuzz_http_request:fuzz/http/corpus_http_request"
  "fuzz_web_config:fuzz/http/corpus_web_config"
)
names=()
failed=()
for t in "${targets[@]}"; do names+=("${t%%:*}"); done

# Through ccache as the other builds are, so a fresh clone compiles nothing
# unchanged (scripts/build.sh says why the folder is not hashed).
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
fi
generator=()
if command -v ninja >/dev/null && [ ! -f "$dir/CMakeCache.txt" ]; then generator=(-G Ninja); fi
CC=clang CXX=clang++ cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQH_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target "${names[@]}"

mkdir -p "$dir/artifacts"
# One target per core at a time; each is single-threaded.
run_one() {
  local name="$1" seeds="$2" log="$dir/artifacts/$1.log"
  mkdir -p "$dir/corpus/$name"
  if ! "$dir/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$dir/artifacts/$name-" "$dir/corpus/$name" "$seeds" >"$log" 2>&1; then
    return 1
  fi
}
jobs_at_once="$(nproc)"
pids=()
for t in "${targets[@]}"; do
  name="${t%%:*}"
  echo "== $name: ${seconds} s"
  run_one "$name" "${t#*:}" &
  pids+=("$!:$name")
  if [ ${#pids[@]} -ge "$jobs_at_once" ]; then
    wait "${pids[0]%%:*}" || failed+=("${pids[0]#*:}")
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "${p%%:*}" || failed+=("${p#*:}"); done

for name in "${names[@]}"; do
  echo "== $name"
  tail -n 12 "$dir/artifacts/$name.log"
done
for name in "${failed[@]}"; do
  tail -n 60 "$dir/artifacts/$name.log"
  echo "$name failed: the input is in $dir/artifacts/"
done
[ ${#failed[@]} -eq 0 ]
