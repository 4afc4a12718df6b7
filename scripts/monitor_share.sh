#!/usr/bin/env bash
# The share of time the status monitor holds the shared port "/dev/modem2":
# get_3g_status runs on the simulated router (profile umts-ready, a Huawei
# E1550) for SECONDS, refreshing every INTERVAL seconds, while a sampler
# looks every 2 ms whether the port's lock file "/tmp/atcmd_lock" exists
# (it exists exactly while an owner holds the port; here the monitor is the
# only user). Prints the share and the longest single hold.
#   scripts/monitor_share.sh [SECONDS [INTERVAL]]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
interval=${2:-20}
dir=build/release
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)" --target 3gsim get_3g_status >/dev/null
monitor=$PWD/$dir/tools/firmware/monitor/get_3g_status
sampler=$(cat <<'PY'
import os, sys, time
path, seconds = sys.argv[1], float(sys.argv[2])
start = time.monotonic()
samples = held = 0
longest = run = 0.0
last = start
while True:
    now = time.monotonic()
    if now - start >= seconds:
        break
    if os.path.exists(path):
        held += 1
        run += now - last
        longest = max(longest, run)
    else:
        run = 0.0
    samples += 1
    last = now
    time.sleep(0.002)
print("monitor holds the shared port %.1f%% of %.0f s (%d samples), "
      "longest hold %.2f s" % (100.0 * held / samples, seconds, samples,
                               longest))
PY
)
"$dir/tools/3gsim/3gsim" run umts-ready --quiet --timeout $((seconds + 60)) -- \
  sh -c '"$1" -i "$2" & mon=$!
         python3 -c "$3" "$LIB3G_ROOT/tmp/atcmd_lock" "$4"
         kill $mon; wait $mon' sh "$monitor" "$interval" "$sampler" "$seconds" |
  grep '^monitor holds'
