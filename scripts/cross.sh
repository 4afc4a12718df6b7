#!/usr/bin/env bash
# Cross-builds the library and the unit suite for one of the router CPUs and
# runs the suite through CTest under qemu-user:
#   scripts/cross.sh mips     big-endian 32-bit MIPS (mips-linux-gnu)
#   scripts/cross.sh mipsel   little-endian 32-bit MIPS (mipsel-linux-gnu)
#   scripts/cross.sh arm      32-bit ARM, hard float (arm-linux-gnueabihf),
#                             where char is unsigned
# Further arguments go to ctest (scripts/cross.sh arm -L core).
# LIB3G_JOBS caps the build's and ctest's parallel jobs (default: nproc);
# LIB3G_STEP=build only builds, LIB3G_STEP=test only runs the suite.
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:?usage: scripts/cross.sh mips|mipsel|arm [ctest arguments]}
shift
case $arch in
  mips) triple=mips-linux-gnu qemu=qemu-mips-static ;;
  mipsel) triple=mipsel-linux-gnu qemu=qemu-mipsel-static ;;
  arm) triple=arm-linux-gnueabihf qemu=qemu-arm-static ;;
  *) echo "scripts/cross.sh: unknown CPU '$arch' (mips, mipsel or arm)" >&2; exit 2 ;;
esac
scripts/deps.sh "g++-$triple" qemu-user-static googletest
command -v "$qemu" >/dev/null || { echo "scripts/cross.sh: no $qemu" >&2; exit 1; }
jobs=${LIB3G_JOBS:-$(nproc)}
dir=build/$arch
step=${LIB3G_STEP:-all}
# Optimised as the host build, without its debug information, which makes
# the cross compilers take half as long again on the large test programs.
if [ "$step" != test ]; then
  cmake --no-warn-unused-cli -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/$triple.cmake" \
    -DLIB3G_WERROR=ON -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
  cmake --build "$dir" -j "$jobs"
fi
[ "$step" != build ] || exit 0
# From inside the build directory: ctest then prints no line about changing
# into it.
cd "$dir"
ctest --output-on-failure -j "$jobs" --timeout 900 "$@"
