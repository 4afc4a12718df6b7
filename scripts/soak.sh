#!/usr/bin/env bash
# The soak: months of a router's life in MINUTES (default 60). Many
# simulated routers run side by side, each round after round through a
# fault at random and a clean bring-up with status polling that must
# succeed; one long-lived caller keeps asking. Prints the figures and
# exits non-zero on any failure.
#
#   scripts/soak.sh [MINUTES]
#
# SOAK_ROUTERS (default 4 per CPU, at most 64), SOAK_POLLS (status polls
# after each clean bring-up) and SOAK_QUERIES (the long-lived caller's
# queries; default 100000 for an hour, fewer for a short run) tune it.
# SOAK_DRIVER names a built driver; otherwise build/release is built.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-60}
cpus=$(nproc)
routers=${SOAK_ROUTERS:-$(( cpus * 4 > 64 ? 64 : cpus * 4 ))}
polls=${SOAK_POLLS:-200}
queries=${SOAK_QUERIES:-$(awk -v m="$minutes" 'BEGIN { q = int(m * 1700); print (q > 100000 ? 100000 : q) }')}
profile=${SOAK_PROFILE:-$PWD/tools/3gsim/profiles/umts-ready.profile}
driver=${SOAK_DRIVER:-}
if [ -z "$driver" ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build/release --target soak_driver 3gsim 3gctl >/dev/null
  driver=build/release/tests/soak/soak_driver
fi

# Every sandbox under a directory of its own, so that what is left behind
# (files, processes) shows.
tmp=$(mktemp -d /tmp/soak-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
echo "== soak: $minutes min, $routers routers, $polls polls a round," \
     "$queries queries by the long-lived caller; $cpus CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "   repeat: SOAK_ROUTERS=$routers SOAK_POLLS=$polls SOAK_QUERIES=$queries scripts/soak.sh $minutes"
rc=0
TMPDIR=$tmp "$driver" run --profile "$profile" --minutes "$minutes" --routers "$routers" \
  --polls "$polls" --queries "$queries" || rc=$?
left=$(ls -A "$tmp")
if [ -n "$left" ]; then
  echo "files left behind: $left"
  rc=1
fi
echo "   machine: $cpus CPUs, $(awk '/MemTotal/ { print int($2 / 1024) " MiB" }' /proc/meminfo)," \
     "load after $(cut -d' ' -f1-3 /proc/loadavg)"
exit $rc
