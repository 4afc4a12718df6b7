#!/usr/bin/env bash
# The whole test suite, in ten stages:
#   release   a normal build (warnings as errors) and its CTest suite: unit,
#             transport, fault and end-to-end tests on the simulated router
#   asan      the same with AddressSanitizer and UndefinedBehaviorSanitizer
#   valgrind  the unit programs of the normal build under memcheck
#   fuzz      a short run of each fuzz harness (clang, libFuzzer)
#   mips      the suite cross-built for big-endian 32-bit MIPS, under qemu
#   mipsel    the same for little-endian 32-bit MIPS
#   arm       the same for 32-bit ARM with hard float (char is unsigned)
#   musl      lib_3g.so and libvarstore.so built against musl, driven by a
#             C client through every shipped profile on the simulated router
#   soak      a short soak of the normal build: simulated routers with faults
#             at random (it mostly sleeps, so it runs beside the others)
#   ppp       real PPP links in a small VM (scripts/ppp-vm.sh: Debian's
#             kernel under qemu): two pppds, then plug to ping on the
#             simulated E1550 with the normal build's install tree
# Each stage's output goes to build/logs/STAGE.log; a failed stage's end is
# printed, and a summary of the stages (result, build and test seconds)
# closes the run.
#   scripts/test.sh                 every stage
#   scripts/test.sh arm musl        only these (valgrind and musl build the
#                                   normal build first)
set -euo pipefail
cd "$(dirname "$0")/.."
all=(release asan valgrind fuzz mips mipsel arm musl soak ppp)
if [ $# -gt 0 ]; then stages=("$@"); else stages=("${all[@]}"); fi
for s in "${stages[@]}"; do
  case " ${all[*]} " in
    *" $s "*) ;;
    *) echo "scripts/test.sh: unknown stage '$s' (${all[*]})" >&2; exit 2 ;;
  esac
done
wants() { case " ${stages[*]} " in *" $1 "*) return 0 ;; esac; return 1; }

# The packages each stage needs beyond scripts/deps.sh's own (the compiler,
# CMake, GoogleTest, ppp, ...), all installed in one go before anything
# starts: only the chosen stages' ones. The release and asan suites format
# the manual pages, load the bash completion and check the sources' layout
# (clang-format); util-linux's flock schedules every run.
declare -A stage_packages=(
  [release]="groff-base man-db bash-completion clang-format"
  [asan]="groff-base man-db bash-completion clang-format"
  [valgrind]="valgrind"
  [fuzz]="clang libclang-rt-14-dev"
  [mips]="g++-mips-linux-gnu qemu-user-static googletest"
  [mipsel]="g++-mipsel-linux-gnu qemu-user-static googletest"
  [arm]="g++-arm-linux-gnueabihf qemu-user-static googletest"
  [musl]="musl-tools"
  [soak]=""
  [ppp]="qemu-system-x86"
)
packages=(util-linux)
for s in "${stages[@]}"; do
  for p in ${stage_packages[$s]}; do
    case " ${packages[*]} " in *" $p "*) ;; *) packages+=("$p") ;; esac
  done
done
# LIB3G_PRINT_PACKAGES=1: print them and stop (the test of this list).
if [ -n "${LIB3G_PRINT_PACKAGES:-}" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi
scripts/deps.sh "${packages[@]}"
logs=build/logs
mkdir -p "$logs"
rm -f "$logs"/*.log "$logs"/*.result "$logs"/*.built
jobs=$(nproc)
export LIB3G_JOBS=$jobs

# Each stage is a build step and a test step. The builds take every core
# and run one after another (side by side they would run the machine out of
# memory). Each stage's tests start once its build is done, beside the
# builds that follow, since most of them wait on the simulated modem or on
# qemu rather than on a compiler: the host suites one after another, the
# suites under qemu each at once. The compilers run at the lowest priority
# and the suites under qemu at a low one: the host suites' timing tests
# (a modem that must answer within 20 ms, fuzz inputs within 10 s) then
# get the processor when they need it.
# CTest from inside the build directory: it then prints no line about
# changing into it.
ctest_in() {
  local dir=$1; shift
  (cd "$dir" && ctest --output-on-failure --timeout 600 "$@")
}
# The fault and store tests (16 processes contending for the shared port
# of a modem that answers within 20 ms, store writers killed at random) of
# every suite run after the rest of it, one at a time, and never beside
# another suite's: each suite takes build/logs/quiet.lock for them, at the
# normal priority.
alone='^(faults|varstore)$'
# The soak is a stage of its own.
apart='^(faults|varstore|soak)$'
quietly() { (exec 9>>"$logs/quiet.lock" && flock 9 && "$@"); }
# A machine of few cores is scheduled for them: its suites under qemu run
# one after another rather than side by side, and the fault and store
# tests of every suite wait until every build and every other test has
# ended, then run one at a time on a machine that does nothing else.
# (On two cores, three qemu suites and a build beside a fault test left
# its processes a fraction of a core; a takeover measured 1.1 s.)
few_cores=
[ "$jobs" -lt 4 ] && few_cores=1
host_suite() { ctest_in "$1" -j "$jobs" -LE "$apart"; }
host_alone() { ctest_in "$1" -j 1 -L "$alone"; }
cross_suite() {
  if [ -n "$few_cores" ]; then
    flock "$logs/qemu.lock" env LIB3G_STEP=test scripts/cross.sh "$1" -LE "$alone"
  else
    LIB3G_STEP=test scripts/cross.sh "$1" -LE "$alone"
  fi
}
cross_alone() { LIB3G_STEP=test LIB3G_JOBS=1 scripts/cross.sh "$1" -L "$alone"; }
build_release() {
  cmake -S . -B build/release -G Ninja -DLIB3G_WERROR=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build/release -j "$jobs"
}
test_release() { host_suite build/release; }
alone_release() { host_alone build/release; }
build_asan() {
  cmake -S . -B build/asan -G Ninja -DLIB3G_WERROR=ON -DCMAKE_BUILD_TYPE=Debug \
    -DLIB3G_SANITIZE=ON >/dev/null
  cmake --build build/asan -j "$jobs"
}
asan_env() { ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 "$@"; }
test_asan() { asan_env host_suite build/asan; }
alone_asan() { asan_env host_alone build/asan; }
# The normal build is made once: valgrind runs its unit programs, and the
# musl stage drives its libraries through its 3gsim.
release_built=
reuse_release() {
  if [ -n "$release_built" ]; then [ "$release_built" = ok ]; else build_release; fi
}
build_valgrind() { reuse_release; }
test_valgrind() { LIB3G_VALGRIND_BUILT=1 scripts/valgrind.sh; }
build_fuzz() { LIB3G_STEP=build scripts/fuzz.sh 20; }
test_fuzz() { LIB3G_STEP=test scripts/fuzz.sh 20; }
build_mips() { LIB3G_STEP=build scripts/cross.sh mips; }
test_mips() { cross_suite mips; }
alone_mips() { cross_alone mips; }
build_mipsel() { LIB3G_STEP=build scripts/cross.sh mipsel; }
test_mipsel() { cross_suite mipsel; }
alone_mipsel() { cross_alone mipsel; }
build_arm() { LIB3G_STEP=build scripts/cross.sh arm; }
test_arm() { cross_suite arm; }
alone_arm() { cross_alone arm; }
build_musl() { reuse_release && LIB3G_MUSL_HOST_BUILT=1 LIB3G_STEP=build scripts/musl.sh; }
test_musl() { LIB3G_STEP=test scripts/musl.sh; }
build_soak() { reuse_release; }
test_soak() { ctest_in build/release -L soak; }
# The VM's packages (Debian's kernel, busybox, ppp) are fetched with apt
# and its initramfs made in the build step; the tests boot it.
build_ppp() { reuse_release && scripts/ppp-vm.sh prepare build/release; }
test_ppp() { LIB3G_VM_BUILT=1 tests/ppp/stage.sh build/release; }

# The build order: the normal build first (three stages need it), then the
# builds whose tests take longest.
order=()
for s in release soak ppp valgrind musl asan fuzz arm mips mipsel; do
  if wants "$s"; then order+=("$s"); fi
done
is_cross() { case $1 in mips | mipsel | arm) return 0 ;; esac; return 1; }
# Stages whose tests run beside everything else: the qemu suites, the
# soak, which mostly sleeps, and the PPP VM (one emulated processor).
is_beside() { is_cross "$1" || [ "$1" = soak ] || [ "$1" = ppp ]; }
# A build step in a lower-priority subshell: the test steps keep theirs.
nice_build() { (renice -n 19 $BASHPID >/dev/null && "$@"); }
# One stage's test step; its result, build and test seconds land in
# build/logs/STAGE.result.
has_alone() { declare -F "alone_$1" >/dev/null; }
run_tests() {
  local s=$1 build_seconds=$2 test_start=$SECONDS result
  # The suites under qemu and the soak at a low priority; what runs alone
  # at the normal one.
  if (if is_beside "$s"; then renice -n 10 $BASHPID >/dev/null; fi; "test_$s") \
    >>"$logs/$s.log" 2>&1; then result=ok; else result=FAIL; fi
  if has_alone "$s" && [ -z "$few_cores" ]; then
    quietly "alone_$s" >>"$logs/$s.log" 2>&1 || result=FAIL
  fi
  echo "$result $build_seconds $((SECONDS - test_start))" >"$logs/$s.result"
  echo "-- $s: $result (tests $((SECONDS - test_start)) s)"
}
# On few cores, once all else is over: each suite's fault and store tests,
# one suite after another. Their seconds count to the stage's tests.
run_alone_last() {
  local s result build tests start
  for s in "${order[@]}"; do
    has_alone "$s" || continue
    read -r result build tests <"$logs/$s.result" || continue
    [ -s "$logs/$s.built" ] && [ "$(cut -d' ' -f1 "$logs/$s.built")" = ok ] || continue
    start=$SECONDS
    "alone_$s" >>"$logs/$s.log" 2>&1 || result=FAIL
    tests=$((tests + SECONDS - start))
    echo "$result $build $tests" >"$logs/$s.result"
    echo "-- $s: $result (with its fault and store tests, $((SECONDS - start)) s of them)"
  done
}
begin=$SECONDS
echo "stages: ${order[*]} (logs in $logs/)"
if [ -n "$few_cores" ]; then
  echo "$jobs cores: the suites under qemu one at a time, the fault and store tests last"
fi
pids=()
# The host suites run one after another, each once its build is done: two
# of them at once would starve each other's timing tests. Each build step
# leaves "ok SECONDS" or "FAIL SECONDS" in build/logs/STAGE.built.
(
  for s in "${order[@]}"; do
    is_beside "$s" && continue
    until [ -s "$logs/$s.built" ]; do kill -0 $$ 2>/dev/null || exit 1; sleep 1; done
    read -r built build_seconds <"$logs/$s.built"
    [ "$built" = ok ] && run_tests "$s" "$build_seconds"
  done
) &
pids+=($!)
for s in "${order[@]}"; do
  start=$SECONDS
  if nice_build "build_$s" >"$logs/$s.log" 2>&1; then built=ok; else built=FAIL; fi
  build_seconds=$((SECONDS - start))
  case $s in release | valgrind | soak) [ -n "$release_built" ] || release_built=$built ;; esac
  if [ "$built" != ok ]; then
    echo "FAIL $build_seconds 0" >"$logs/$s.result"
    echo "-- $s: build FAILED ($build_seconds s)"
  else
    echo "-- $s: built ($build_seconds s)"
  fi
  echo "$built $build_seconds" >"$logs/$s.built"
  # The suites under qemu run beside everything else.
  if [ "$built" = ok ] && is_beside "$s"; then
    run_tests "$s" "$build_seconds" &
    pids+=($!)
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || true; done
if [ -n "$few_cores" ]; then run_alone_last; fi

status=0
for s in "${order[@]}"; do
  read -r result _ _ <"$logs/$s.result" || result=FAIL
  if [ "$result" != ok ]; then
    status=1
    echo
    # The failed tests with what they printed (CTest's --output-on-failure
    # puts it under the test's line), then the log's end.
    if grep -qE '\*\*\*(Failed|Timeout|Exception)|\(Failed\)|\(Timeout\)' "$logs/$s.log"; then
      echo "== $s failed; its failed tests, from $logs/$s.log:"
      awk '/\*\*\*(Failed|Timeout|Exception)/ { n = 80 } n > 0 { print; n-- }' \
        "$logs/$s.log" | head -n 400
      grep -A 40 'The following tests FAILED' "$logs/$s.log" | head -n 60
    fi
    echo "== the end of $logs/$s.log:"
    tail -n 40 "$logs/$s.log"
  fi
done
echo
echo "stage      result  build s  tests s"
for s in "${order[@]}"; do
  read -r result build tests <"$logs/$s.result" || { result=FAIL; build=0; tests=0; }
  printf '%-10s %-7s %7s  %7s\n' "$s" "$result" "$build" "$tests"
done
echo "total: $((SECONDS - begin)) s on $jobs cores; logs in $logs/"
exit $status
