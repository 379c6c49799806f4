#!/usr/bin/env bash
# Installs what is missing, builds (build-test/) and runs every test headless;
# then runs the whole suite again built with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), every fuzz target for a short
# while (build-fuzz/) and the gateways' chaos run for a few minutes; the
# Debian package is made from the test build's own objects and checked; the
# Windows programs are cross-built, run under Wine and packed into an
# installer that is installed and removed. Ends with one line of phase times
# and one that adds up the test runs.
#
# On two cores the chaos run, which mostly waits, goes beside the sanitized
# build, the fuzzers and the package's check; its line in the times says
# "beside".
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
logs="$(mktemp -d)"

times=()
phase() {  # phase NAME COMMAND...: runs it, keeps its wall time, returns its status
  local name="$1" start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  times+=("$name $((SECONDS - start))s")
  return "$rc"
}

# Work beside the phases: each in a process group of its own (set -m), to be
# ended whole; not a session of its own, which the kernel's autogroups would
# give an equal share, so nice still works.
declare -A beside_pid beside_start
beside() {  # beside NAME COMMAND...: starts it in the background, output kept
  local name="$1"
  shift
  beside_start[$name]=$SECONDS
  set -m
  "$@" >"$logs/$name.out" 2>&1 &
  beside_pid[$name]=$!
  set +m
}
joined() {  # joined NAME: waits for it and prints its output
  local name="$1" start=$SECONDS rc=0
  wait "${beside_pid[$name]}" || rc=$?
  unset "beside_pid[$name]"
  cat "$logs/$name.out"
  times+=("$name(beside) $((SECONDS - beside_start[$name]))s,waited $((SECONDS - start))s")
  return "$rc"
}
end_all() {
  local pid
  for pid in "${beside_pid[@]}"; do kill -- -"$pid" 2>/dev/null || true; done
  rm -rf "$logs"
}
trap end_all EXIT

phase deps bash scripts/install-deps.sh

# The static Qt for Windows takes half an hour the first time (then it is
# cached): it is built beside the Linux phases at a low priority, filling the
# time their tests wait, and waited for before the Windows phases.
beside win-qt bash scripts/windows/build-qt.sh

# A build folder of its own: build/ is where the tool runs, and the comm.set
# and ports/ a user keeps there must not change what the tests see. It is
# configured as the package is, so the package needs no build of its own.
phase build bash scripts/package.sh build-test -DQH_TESTS=ON

# Most tests wait on processes and timers, so three run at a time on two cores.
plain_tests() { ctest --test-dir build-test --output-on-failure -j3 --timeout 300 | tee "$logs/plain.txt"; }
phase tests plain_tests

# Two gateways through a few minutes of faults, every poll accounted for
# (an hour without --quick, by hand). It mostly waits on its gateways' timers,
# so it goes beside the sanitized build, the fuzzers and the package's
# check, which yield to it (nice). Not beside the tests: there timing tests
# lost replies.
beside chaos bash bench/chaos/chaos.sh build-test --quick

# Benchmarks are not tests; they are built once, in build-test.
phase asan-build nice -n 10 bash scripts/build.sh build-asan -DQH_SANITIZE=ON -DQH_BENCH=OFF
phase fuzz nice -n 10 bash scripts/fuzz.sh
# The Debian package (made by the build phase): checked, unpacked and run,
# while the chaos run (4 minutes) outlasts the builds and fuzzers beside it.
phase package nice -n 10 bash scripts/check-package.sh
joined chaos
# Leaks are checked; the suppressions cover system libraries only.
asan_tests() {
  rm -rf build-asan/gtest
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0" \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j3 --timeout 600 | tee "$logs/asan.txt"
}
# A table program runs whole there (tests/CMakeLists.txt): its cases count,
# not the program once. Prints "PROGRAMS CASES".
whole_programs() {
  cat build-asan/gtest/*.xml 2>/dev/null |
    sed -n 's/.*<testsuites tests="\([0-9]*\)".*/\1/p' | awk '{p++; c += $1} END {print p + 0, c + 0}'
}
phase asan-tests asan_tests

# The Windows programs: the cross build (on the Qt built above) run under
# Wine against the simulator on COM1, then the installer and the zip
# installed, run and removed under Wine.
# Alone: beside the fuzzers or the package's check, a Wine poll at 200 ms
# once lost a reply.
qt_ready() {  # the Qt build's log only when it failed
  wait "${beside_pid[win-qt]}" || { cat "$logs/win-qt.out" >&2; return 1; }
  unset "beside_pid[win-qt]"
}
phase win-qt qt_ready
win_tests() { bash scripts/windows/test.sh | tee "$logs/win.txt"; }
phase win-tests win_tests
phase win-package bash scripts/windows/package.sh --no-build >/dev/null
phase win-installer bash scripts/windows/test-installer.sh

# "100% tests passed, 0 tests failed out of 407" from each run, Windows' too.
total() { sed -n 's/.* \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$@"; }
read -r failed all < <(total "$logs"/*.txt | awk '{f += $1; a += $2} END {print f, a}')
read -r programs cases < <(whole_programs)
all=$((all - programs + cases))
echo "tests (plain, sanitized and Windows) and fuzzers done"
echo "summary: $((all - failed)) passed, $failed failed"
echo "phases: ${times[*]} (total $SECONDS s)"
