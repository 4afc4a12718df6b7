#!/usr/bin/env bash
# The whole test suite, in six stages: a normal build (warnings as errors)
# and a build with AddressSanitizer and UndefinedBehaviorSanitizer, each run
# through CTest; a short soak of the normal build (simulated routers, faults
# at random), which mostly sleeps and so runs beside the stages after it;
# the unit suite under valgrind memcheck; a short smoke run of the fuzz
# harnesses; and a big-endian MIPS build run under qemu.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DLIB3G_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 -LE soak
}

echo "== normal build"
run_suite build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== short soak (beside the stages that follow; its output comes at the end)"
soak_log=$(mktemp /tmp/soak-log-XXXXXX)
ctest --test-dir build/release --output-on-failure -L soak > "$soak_log" 2>&1 &
soak_pid=$!
# A stage that fails ends the script; the soak does not outlive it.
trap 'kill "$soak_pid" 2>/dev/null || true' EXIT
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DLIB3G_SANITIZE=ON
echo "== unit suite under valgrind memcheck"
scripts/valgrind.sh
echo "== fuzz smoke"
scripts/fuzz.sh 20
echo "== big-endian MIPS build under qemu"
scripts/mips.sh
echo "== short soak"
soak_rc=0
wait "$soak_pid" || soak_rc=$?
cat "$soak_log"
rm -f "$soak_log"
exit "$soak_rc"
