#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each one.
#   scripts/fuzz.sh            the suite's smoke run (LIB3G_FUZZ_SECONDS each)
#   scripts/fuzz.sh 3600       a long run: an hour per harness
# LIB3G_STEP=build only builds, LIB3G_STEP=test only runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh clang libclang-rt-14-dev
seconds=${1:-20}
dir=build/fuzz
step=${LIB3G_STEP:-all}
if [ "$step" != test ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DLIB3G_FUZZ=ON \
    -DLIB3G_FUZZ_SECONDS="$seconds" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" -j "${LIB3G_JOBS:-$(nproc)}" --target fuzz_replies fuzz_files fuzz_sms
fi
[ "$step" != build ] || exit 0
# From inside the build directory: ctest then prints no line about changing
# into it.
cd "$dir"
ctest -L fuzz -j 3 --output-on-failure --timeout $((seconds * 3 + 120))
