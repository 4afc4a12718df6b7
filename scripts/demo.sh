#!/usr/bin/env bash
# The main job on the simulated router: installs what is missing, builds
# the library, 3gctl and 3gsim, then brings a simulated Huawei E1550 (SIM
# ready) up with "3gctl open" and prints the transcript: every AT exchange,
# every firmware tool run and the store's keys by name. The sandbox and
# every process of the run are gone when it ends.
#
#   scripts/demo.sh [PROFILE] [3gsim options]   (default profile: umts-ready;
#                                               "3gsim list" shows the others)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build=build/demo
cmake -S . -B "$build" -G Ninja -DLIB3G_WERROR=ON -DLIB3G_TESTS=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" --target 3gsim 3gctl
profile=${1:-umts-ready}
[ $# -gt 0 ] && shift
exec "$build/tools/3gsim/3gsim" run "$profile" --check "$@"
