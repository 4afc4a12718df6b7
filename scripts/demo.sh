#!/usr/bin/env bash
# The main job on a simulated modem: builds the project, then talks to a
# scripted USB stick on a pseudo-terminal through 3gctl, inside a throw-away
# sandbox (LIB3G_ROOT for the router's paths, VARSTORE_DIR for the store)
# that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DLIB3G_WERROR=ON \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" --target 3gctl varstore_cmd

sandbox=$(mktemp -d /tmp/lib3g-demo-XXXXXX)
modem_pid=
cleanup() {
  if [ -n "$modem_pid" ]; then
    kill "$modem_pid" 2> /dev/null || true
    wait "$modem_pid" 2> /dev/null || true
  fi
  rm -rf "$sandbox"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$sandbox/dev" "$sandbox/tmp" "$sandbox/var/config" "$sandbox/var/run"
export LIB3G_ROOT=$sandbox
export VARSTORE_DIR=$sandbox/var/varstore

python3 tools/demo_modem.py "$sandbox/dev/modem2" &
modem_pid=$!
for _ in $(seq 50); do
  [ -L "$sandbox/dev/modem2" ] && break
  sleep 0.1
done
[ -L "$sandbox/dev/modem2" ] || { echo "demo: the simulated modem did not start" >&2; exit 1; }

# The firmware publishes the stick's USB ID (a Huawei E1550).
"$build/platform/varstore/varstore" set 0x801e1400 --int 0x12d1
"$build/platform/varstore/varstore" set 0x801e1500 --int 0x1001

for command in ATI AT+CSQ 'AT+COPS?'; do
  echo "\$ 3gctl at /dev/modem2 $command"
  "$build/tools/3gctl/3gctl" at /dev/modem2 "$command" --wait 0.3
done
