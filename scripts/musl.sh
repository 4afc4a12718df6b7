#!/usr/bin/env bash
# Builds lib_3g.so and libvarstore.so against Debian's musl (musl-tools),
# links a small C client (tests/musl/drive.c) against them with musl-gcc,
# and runs it on the simulated router in place of each shipped profile's
# command: every profile must reach the outcome it states. The simulator
# itself is the host build's (LIB3G_MUSL_HOST, default build/release;
# LIB3G_MUSL_HOST_BUILT=1 takes it as it is, as scripts/test.sh does).
#   scripts/musl.sh               every shipped profile
#   scripts/musl.sh umts-pin ...  only these
# LIB3G_STEP=build only builds, LIB3G_STEP=test only drives the profiles.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh musl-tools
jobs=${LIB3G_JOBS:-$(nproc)}
dir=build/musl
host=${LIB3G_MUSL_HOST:-build/release}
step=${LIB3G_STEP:-all}
lib=$PWD/$dir/src
store=$PWD/$dir/platform/varstore
drive=$PWD/$dir/drive
if [ "$step" != test ]; then
  cmake --no-warn-unused-cli -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/musl.cmake \
    -DLIB3G_TESTS=OFF -DLIB3G_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" -j "$jobs" --target lib_3g varstore
  if [ "${LIB3G_MUSL_HOST_BUILT:-0}" != 1 ]; then
    cmake -S . -B "$host" -G Ninja -DLIB3G_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$host" -j "$jobs" --target 3gsim 3gctl
  fi

  musl-gcc -std=c99 -Wall -Wextra -Werror -Iinclude -o "$drive" tests/musl/drive.c \
    -L"$lib" -L"$store" -l_3g -lvarstore -Wl,-rpath,"$lib:$store"
fi
[ "$step" != build ] || exit 0

status=0
fail() { echo "FAIL: $*"; status=1; }
# The libraries and the client need musl's C library and each other only.
for elf in "$lib/lib_3g.so.1" "$store/libvarstore.so.1" "$drive"; do
  needed=$(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
  case $needed in
    "libc.so " | "libc.so libvarstore.so.1 " | "lib_3g.so.1 libc.so libvarstore.so.1 ") ;;
    *) fail "$elf needs: $needed" ;;
  esac
done
readelf -l "$drive" | grep -q 'interpreter: /lib/ld-musl-' ||
  fail "$drive is not started by musl's loader"

if [ $# -gt 0 ]; then
  profiles=("$@")
else
  profiles=()
  for p in tools/3gsim/profiles/*.profile; do profiles+=("$(basename "$p" .profile)"); done
fi
sim=$host/tools/3gsim/3gsim
# One profile: its verb ("run 3gctl signal"; no run line: "3gctl open")
# done by the musl client. Prints one line, and the log's end on failure.
run_profile() {
  local name=$1 file=tools/3gsim/profiles/$1.profile log=$dir/$1.log run verb
  [ -f "$file" ] || { echo "FAIL: no profile $name"; return 1; }
  run=$(sed -n 's/^run[[:space:]]\{1,\}//p' "$file" | sed 's/[[:space:]]*$//')
  case $run in
    "" | "3gctl open") verb=open ;;
    "3gctl signal") verb=signal ;;
    # A run of several firmware programs (umts-dial: plug to CONNECT) is
    # no single library call the musl client could make in its place.
    "sh ./"*) echo "skipped: $name runs a script of firmware programs, not one verb"; return 0 ;;
    *) echo "FAIL: $name: the musl client has no stand-in for '$run'"; return 1 ;;
  esac
  if "$sim" run "$name" --check -- "$drive" "$verb" > "$log" 2>&1; then
    echo "ok: $name (drive $verb, musl)"
  else
    echo "FAIL: $name (drive $verb, musl) did not reach its outcome; see $log"
    tail -n 15 "$log"
    return 1
  fi
}
# The runs wait on the simulated modem's pace, not the CPU: all at once.
pids=()
for name in "${profiles[@]}"; do
  run_profile "$name" > "$dir/$name.result" 2>&1 &
  pids+=($!)
done
i=0
for name in "${profiles[@]}"; do
  wait "${pids[$i]}" || status=1
  cat "$dir/$name.result"
  i=$((i + 1))
done
echo "musl: ${#profiles[@]} profiles driven"
exit $status
