#!/usr/bin/env bash
# A long fuzzing run of one harness, counted in executions, with libFuzzer's
# fork mode: WORKERS processes share one corpus, a crash or timeout is kept
# and the run goes on.
#   scripts/fuzz_runs.sh HARNESS [RUNS] [WORKERS] [SECONDS]
#   scripts/fuzz_runs.sh sms 10000000 6
# SECONDS, when given, ends the run then even short of RUNS.
# HARNESS is replies, files or sms. The corpus grows in
# build/fuzz/long/corpus_HARNESS (kept between runs, never committed), the
# log and any crash-*/timeout-* inputs in build/fuzz/long/.
set -euo pipefail
# All in one function, read whole before it runs: a run takes long, and
# bash reads a script as it goes, so an edit during the run would otherwise
# run the rest of the new text from the old offset.
main() {
  cd "$(dirname "$0")/.."
  name=${1:?harness: replies, files or sms}
  runs=${2:-10000000}
  workers=${3:-6}
  seconds_limit=${4:-0}
  scripts/deps.sh clang libclang-rt-14-dev
  dir=build/fuzz
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DLIB3G_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" -j "$(nproc)" --target "fuzz_$name"
  long=$dir/long
  mkdir -p "$long/corpus_$name"
  log=$long/$name.log
  start=$(date +%s)
  ASAN_OPTIONS=detect_leaks=0 "$dir/tests/fuzz/fuzz_$name" -fork="$workers" \
    -runs="$runs" -max_total_time="$seconds_limit" -timeout=10 \
    -rss_limit_mb=2048 -detect_leaks=0 \
    -print_final_stats=1 -artifact_prefix="$long/$name-" \
    "$long/corpus_$name" "tests/fuzz/seeds/$name" >"$log" 2>&1 || true
  seconds=$(( $(date +%s) - start ))
  last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1)
  echo "fuzz_$name: $workers workers, ${seconds} s"
  echo "last: $last"
  execs=${last%%:*}
  execs=${execs#\#}
  echo "executions: $execs, $(( execs / (seconds > 0 ? seconds : 1) )) a second"
  ls "$long" | grep -E "^$name-(crash|timeout|oom|leak)" || echo "findings: none"
}
main "$@"
exit
