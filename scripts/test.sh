#!/usr/bin/env bash
# Installs what is missing, builds (build-test/) and runs every test headless;
# then runs the whole suite again built with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), every fuzz target for a short
# while (build-fuzz/) and the gateways' chaos run for a few minutes; the
# Debian package is made from the test build's own objects and checked; the Windows programs are cross-built, run under Wine
# and packed into an installer that is installed and removed. Ends with one
# line of phase times and one that adds up both test runs.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

times=()
phase() {  # phase NAME COMMAND...: runs it and keeps its wall time
  local name="$1" start=$SECONDS
  shift
  "$@"
  times+=("$name $((SECONDS - start))s")
}

phase deps bash scripts/install-deps.sh

# The static Qt for Windows takes half an hour the first time (then it is
# cached): it is built beside the Linux phases at a low priority, filling the
# time their tests wait, and waited for before the Windows phases.
# A process group of its own (set -m), to be ended whole; not a session of
# its own, which the kernel's autogroups would give an equal share.
set -m
bash scripts/windows/build-qt.sh >"$logs/build-qt.txt" 2>&1 &
qt_pid=$!
set +m
trap 'kill -- -"$qt_pid" 2>/dev/null || true; rm -rf "$logs"' EXIT
qt_ready() { wait "$qt_pid" || { cat "$logs/build-qt.txt" >&2; return 1; }; }

# A build folder of its own: build/ is where the tool runs, and the comm.set
# and ports/ a user keeps there must not change what the tests see. It is
# configured as the package is, so the package needs no build of its own.
phase build bash scripts/package.sh build-test -DQH_TESTS=ON
# Most tests wait on processes and timers, so three run at a time on two cores.
plain_tests() { ctest --test-dir build-test --output-on-failure -j3 --timeout 300 | tee "$logs/plain.txt"; }
phase tests plain_tests

# Two gateways through a few minutes of faults, every poll accounted for
# (an hour without --quick, by hand). The run mostly waits on its gateways'
# timers, so it goes beside the sanitized build and the fuzzers, which yield
# to it (nice), and is waited for before the sanitized tests.
chaos_start=$SECONDS
bash bench/chaos/chaos.sh build-test --quick >"$logs/chaos-run.txt" 2>&1 &
chaos_pid=$!
trap 'kill "$chaos_pid" 2>/dev/null || true; kill -- -"$qt_pid" 2>/dev/null || true; rm -rf "$logs"' EXIT
chaos_wait() {
  local rc=0
  wait "$chaos_pid" || rc=$?
  cat "$logs/chaos-run.txt"
  echo "chaos: waited for $((SECONDS - chaos_start)) s after it started (its own time is above)"
  return "$rc"
}

# Benchmarks are not tests; they are built once, in build-test.
phase asan-build nice -n 10 bash scripts/build.sh build-asan -DQH_SANITIZE=ON -DQH_BENCH=OFF
# Leaks are checked; the suppressions cover system libraries only.
asan_tests() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0" \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j3 --timeout 600 | tee "$logs/asan.txt"
}
phase fuzz nice -n 10 bash scripts/fuzz.sh
phase chaos chaos_wait

phase asan-tests asan_tests

# The Debian package (made by the build phase): checked, unpacked and run.
phase package bash scripts/check-package.sh

# The Windows programs: the cross build (on the Qt built above) run under
# Wine against the simulator on COM1, then the installer and the zip
# installed, run and removed under Wine.
phase win-qt qt_ready
win_tests() { bash scripts/windows/test.sh | tee "$logs/win.txt"; }
phase win-tests win_tests
phase win-package bash scripts/windows/package.sh --no-build >/dev/null
phase win-installer bash scripts/windows/test-installer.sh

# "100% tests passed, 0 tests failed out of 407" from each run, Windows' too.
total() { sed -n 's/.* \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$@"; }
read -r failed all < <(total "$logs"/*.txt | awk '{f += $1; a += $2} END {print f, a}')
echo "tests (plain, sanitized and Windows) and fuzzers done"
echo "summary: $((all - failed)) passed, $failed failed"
echo "phases: ${times[*]} (total $SECONDS s)"
