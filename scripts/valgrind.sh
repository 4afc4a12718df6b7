#!/usr/bin/env bash
# Runs the unit suite (every test_* program of the normal build) under
# valgrind's memcheck. Any memory error, or memory lost for good, fails.
#   scripts/valgrind.sh              builds build/release and runs them all
#   scripts/valgrind.sh test_core    only the named programs
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh valgrind
dir=${LIB3G_VALGRIND_BUILD:-build/release}
cmake -S . -B "$dir" -G Ninja -DLIB3G_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ $# -gt 0 ]; then
  programs=("$@")
  cmake --build "$dir" -j "$(nproc)" --target "${programs[@]}"
else
  cmake --build "$dir" -j "$(nproc)"
  programs=()
  for p in "$dir"/tests/test_* "$dir"/tests/*/test_*; do
    [ -x "$p" ] && [ -f "$p" ] && programs+=("$(basename "$p")")
  done
fi
logs=$dir/valgrind
mkdir -p "$logs"
status=0
for name in "${programs[@]}"; do
  program=$(find "$dir/tests" -maxdepth 2 -type f -name "$name" -perm -u+x | head -n 1)
  [ -n "$program" ] || { echo "no program $name"; status=1; continue; }
  echo "== valgrind $name"
  rm -f "$logs/$name".*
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
    status=1
  fi
done
exit $status
