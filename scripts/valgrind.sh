#!/usr/bin/env bash
# Runs the unit suite (every test_* program of the normal build) under
# valgrind's memcheck. Any memory error, or memory lost for good, fails.
#   scripts/valgrind.sh              builds build/release and runs them all
#   scripts/valgrind.sh test_core    only the named programs
# The programs run side by side, each on one core, but for the fault tests. LIB3G_VALGRIND_BUILT=1
# takes the build as it is (scripts/test.sh builds it first).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh valgrind
dir=${LIB3G_VALGRIND_BUILD:-build/release}
built=${LIB3G_VALGRIND_BUILT:-0}
[ "$built" = 1 ] ||
  cmake -S . -B "$dir" -G Ninja -DLIB3G_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ $# -gt 0 ]; then
  programs=("$@")
  [ "$built" = 1 ] || cmake --build "$dir" -j "$(nproc)" --target "${programs[@]}"
else
  [ "$built" = 1 ] || cmake --build "$dir" -j "$(nproc)"
  programs=()
  for p in "$dir"/tests/test_* "$dir"/tests/*/test_*; do
    [ -x "$p" ] && [ -f "$p" ] && programs+=("$(basename "$p")")
  done
fi
logs=$dir/valgrind
mkdir -p "$logs"
# One program under memcheck; prints its verdict, and what went wrong.
check() {
  local name=$1 program
  program=$(find "$dir/tests" -maxdepth 2 -type f -name "$name" -perm -u+x | head -n 1)
  [ -n "$program" ] || { echo "no program $name"; return 1; }
  rm -f "$logs/$name".*.log "$logs/$name.out"
  # Forked children are checked as well (their log carries their pid); the
  # programs they exec (3gctl, the varstore command, sh) are not ours to
  # check here.
  if ! valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
      --errors-for-leak-kinds=definite --show-leak-kinds=definite \
      --track-origins=yes --child-silent-after-fork=no \
      --suppressions=scripts/valgrind.supp \
      --log-file="$logs/$name.%p.log" "$program" --gtest_brief=1 \
      > "$logs/$name.out" 2>&1 ||
     grep -q "ERROR SUMMARY: [1-9]" "$logs/$name".*.log; then
    echo "FAIL: $name (see $logs/$name.*)"
    grep -h -A20 "ERROR SUMMARY: [1-9]\|definitely lost: [1-9]\|Invalid\|uninitialised" \
      "$logs/$name".*.log | head -n 60 || true
    tail -n 20 "$logs/$name.out"
    return 1
  fi
  echo "ok: valgrind $name"
}
# The fault tests (processes contending for a modem that answers within
# 20 ms) run on their own after the others, which run side by side.
status=0
pids=()
alone=()
for name in "${programs[@]}"; do
  if [ "$name" = test_faults ]; then alone+=("$name"); continue; fi
  check "$name" > "$logs/$name.verdict" 2>&1 &
  pids+=("$!:$name")
done
for entry in "${pids[@]}"; do
  wait "${entry%%:*}" || status=1
  cat "$logs/${entry#*:}.verdict"
done
for name in "${alone[@]}"; do
  check "$name" || status=1
done
exit $status
