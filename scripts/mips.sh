#!/usr/bin/env bash
# Cross-builds the library and the unit suite for the router's CPU
# (big-endian MIPS) and runs the suite under qemu-mips-static. The store
# keeps ints in the machine's byte order, so byte-order faults show here.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh g++-mips-linux-gnu qemu-user-static googletest
dir=build/mips
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mips-linux-gnu.cmake \
  -DLIB3G_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 900 "$@"
