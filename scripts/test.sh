#!/usr/bin/env bash
# Installs what is missing, builds (build-test/) and runs every test headless; then runs the
# whole suite again built with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/), and every fuzz target for a short while (build-fuzz/); last
# the Debian package is built and checked (build-pkg/).
# Ends with one line that adds up both test runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

# A build folder of its own: build/ is where the tool runs, and the comm.set
# and ports/ a user keeps there must not change what the tests see.
bash scripts/build.sh build-test
ctest --test-dir build-test --output-on-failure -j2 --timeout 300 | tee "$logs/plain.txt"

bash scripts/build.sh build-asan -DQH_SANITIZE=ON
# Leaks are checked; the suppressions cover system libraries only.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0" \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j2 --timeout 600 | tee "$logs/asan.txt"

bash scripts/fuzz.sh

# The Debian package: built, checked, unpacked and run.
bash scripts/package.sh
bash scripts/check-package.sh

# "100% tests passed, 0 tests failed out of 407" from each run.
total() { sed -n 's/.* \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$@"; }
read -r failed all < <(total "$logs"/*.txt | awk '{f += $1; a += $2} END {print f, a}')
echo "tests (plain and sanitized) and fuzzers done"
echo "summary: $((all - failed)) passed, $failed failed"
