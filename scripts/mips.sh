#!/usr/bin/env bash
# Cross-builds the library and the unit suite for the router's CPU
# (big-endian MIPS) and runs the suite under qemu-mips-static. The store
# keeps ints in the machine's byte order, so byte-order faults show here.
# Arguments go to ctest; scripts/cross.sh builds the other router CPUs.
set -euo pipefail
exec "$(dirname "$0")/cross.sh" mips "$@"
