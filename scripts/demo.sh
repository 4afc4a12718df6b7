#!/usr/bin/env bash
# The main job on the simulated router: installs what is missing, builds
# the library, 3gctl and 3gsim, then brings a simulated Huawei E1550 (SIM
# ready) up with "3gctl open" and prints the transcript: every AT exchange,
# every firmware tool run and the store's keys by name. The sandbox and
# every process of the run are gone when it ends. The build's progress goes
# to build/demo/build.log; the end says where the programs are.
#
#   scripts/demo.sh [PROFILE] [3gsim options]   (default profile: umts-ready;
#                                               "3gsim list" shows the others;
#                                               umts-dial: plug to CONNECT)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build=build/demo
log=$build/build.log
mkdir -p "$build"
echo "building lib_3g, 3gctl and 3gsim in $build (progress in $log)"
if ! { cmake -S . -B "$build" -G Ninja -DLIB3G_WERROR=ON -DLIB3G_TESTS=OFF \
         -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build "$build" --target 3gsim 3gctl varstore_cmd; } > "$log" 2>&1; then
  tail -n 30 "$log"
  echo "scripts/demo.sh: the build failed; the whole log is $log" >&2
  exit 1
fi
profile=${1:-umts-ready}
[ $# -gt 0 ] && shift
status=0
"$build/tools/3gsim/3gsim" run "$profile" --check "$@" || status=$?
bin=$PWD/$build/tools
cat <<EOF

The programs are in $build (not on your PATH):
  $bin/3gsim/3gsim
  $bin/3gctl/3gctl
  $PWD/$build/platform/varstore/varstore
Run them again, for instance:
  $bin/3gsim/3gsim list
  $bin/3gsim/3gsim run umts-pin --check
  $bin/3gsim/3gsim run umts-dial --check     # plug, open, APN, monitor, dial to CONNECT
  $bin/3gsim/3gsim run umts-ready -- 3gctl status
or put them on your PATH for this shell:
  export PATH=$bin/3gsim:$bin/3gctl:$PWD/$build/platform/varstore:\$PATH
The README's "Installing" section installs them under a prefix of your own.
EOF
exit $status
