#!/usr/bin/env bash
# The library's own cost, measured on the simulated router over real
# pseudo-terminals: one exchange, a whole bring-up, the shared port under
# contention, and the footprint. Results go to standard output; the figures
# of the last recorded run are in docs/performance.md.
#   scripts/bench.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh strace binutils procps
quick=${1:-}
dir=build/release
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)" --target lib_3g bench_exchange bench_open bench_contention 3gsim 3gctl

load() { echo "(load: $(uptime | sed 's/.*load average: //'))"; }

echo "== machine"
echo "$(uname -srm); $(nproc) CPUs; $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"

echo "== one exchange, and the shared port under contention $(load)"
"$dir/bench/bench_exchange" $quick
echo "== one exchange at nice 10 $(load)"
nice -n 10 "$dir/bench/bench_exchange" --exchange $quick
echo "== how late a 1 s wait ends: one ppoll, the library's stages, a timerfd $(load)"
waits=5
[ -n "$quick" ] && waits=2
"$dir/bench/bench_exchange" --waits $waits
nice -n 10 "$dir/bench/bench_exchange" --waits $waits

echo "== system calls per exchange (strace -c, 1 and 11 exchanges) $(load)"
# strace -c lines: % time, seconds, usecs/call, calls, [errors], syscall.
calls_of() { awk '$1 ~ /^[0-9.]+$/ && $NF != "total" { print $NF, $4 }' "$1" | sort; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for port in /dev/modem /dev/modem2; do
  strace -c -o "$tmp/one" "$dir/bench/bench_exchange" --count 1 $port >/dev/null
  strace -c -o "$tmp/eleven" "$dir/bench/bench_exchange" --count 11 $port >/dev/null
  calls_of "$tmp/one" > "$tmp/a"
  calls_of "$tmp/eleven" > "$tmp/b"
  echo "$port:"
  join -a 2 -e 0 -o 0,1.2,2.2 "$tmp/a" "$tmp/b" |
    awk '{ d = ($3 - $2) / 10; if (d > 0) { printf "  %-12s %g\n", $1, d; t += d } }
         END { printf "system calls per exchange: %g\n", t }' | tee "$tmp/calls$(basename $port)"
done
# The two ports differ only in the lock file around the shared one.
echo "of which the lock's (the difference): $(awk '/^system/ { v[FILENAME] = $NF } END { print v[ARGV[2]] - v[ARGV[1]] }' \
  "$tmp/callsmodem" "$tmp/callsmodem2")"

echo "== failed library lookups at a start of 3gctl (the build tree's run path) $(load)"
strace -f -e trace=openat,open -o "$tmp/start" "$dir/tools/3gctl/3gctl" --version >/dev/null
echo "openat calls that found nothing: $(grep -c ENOENT "$tmp/start")"
readelf -d "$dir/tools/3gctl/3gctl" | grep -E 'RUNPATH|FLAGS'

echo "== a whole bring-up (plain UMTS profile)"
"$dir/tools/3gsim/3gsim" run umts-ready --quiet -- "$PWD/$dir/bench/bench_open" | grep '^bring-up\|^  allocation\|^stack'
"$dir/tools/3gsim/3gsim" run umts-ready --quiet -- "$PWD/$dir/bench/bench_open" --cold | grep 'heap\|^  allocation'

echo "== the shared port under contention: 1, 4, 16 and 64 callers x 20 exchanges of AT+CSQ (0.3 s wait)"
if [ -n "$quick" ]; then
  "$dir/bench/bench_contention" --callers 16 --each 5
else
  "$dir/bench/bench_contention"
fi
echo "== a bring-up beside a poller without a pause (plain UMTS profile)"
"$dir/tools/3gsim/3gsim" run umts-ready -- "$PWD/$dir/bench/bench_contention" --bring-up | grep '^bring-up'
"$dir/tools/3gsim/3gsim" run umts-ready -- "$PWD/$dir/bench/bench_contention" --bring-up --poller | grep '^bring-up'

echo "== footprint"
size_of() { cp "$1" "$tmp/lib.so" && "$2" --strip-all "$tmp/lib.so" && wc -c < "$tmp/lib.so"; }
echo "lib_3g.so x86-64 stripped: $(size_of "$dir/src/lib_3g.so.1.0.0" strip) bytes (goal < 102400)"
echo "NEEDED: $(readelf -d "$dir/src/lib_3g.so" | awk '/NEEDED/ { print $NF }' | tr '\n' ' ')"
for cpu in mips arm; do
  case $cpu in
    mips) triple=mips-linux-gnu; what="big-endian MIPS" ;;
    arm) triple=arm-linux-gnueabihf; what="32-bit ARM" ;;
  esac
  if command -v $triple-g++ >/dev/null; then
    [ -f build/size-$cpu/build.ninja ] ||
      cmake -S . -B build/size-$cpu -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/$triple.cmake \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIB3G_TESTS=OFF >/dev/null
    cmake --build build/size-$cpu --target lib_3g >/dev/null
    echo "lib_3g.so $what stripped: $(size_of build/size-$cpu/src/lib_3g.so.1.0.0 $triple-strip) bytes (goal < 102400)"
  else
    echo "$what: no cross compiler (scripts/deps.sh g++-$triple)"
  fi
done
