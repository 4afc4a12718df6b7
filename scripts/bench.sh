#!/usr/bin/env bash
# The library's own cost, measured on the simulated router over real
# pseudo-terminals: one exchange, a whole bring-up, the shared port under
# contention, and the footprint. Results go to standard output; the figures
# of the last recorded run are in docs/performance.md.
#   scripts/bench.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh strace binutils
quick=${1:-}
dir=build/release
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)" --target lib_3g bench_exchange bench_open bench_contention 3gsim 3gctl

echo "== machine"
echo "$(uname -srm); $(nproc) CPUs; $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"

echo "== one exchange, and the shared port under contention"
"$dir/bench/bench_exchange" $quick

echo "== system calls per exchange (strace -c, 1 and 11 exchanges)"
# strace -c lines: % time, seconds, usecs/call, calls, [errors], syscall.
calls_of() { awk '$1 ~ /^[0-9.]+$/ && $NF != "total" { print $NF, $4 }' "$1" | sort; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
strace -c -o "$tmp/one" "$dir/bench/bench_exchange" --count 1 >/dev/null
strace -c -o "$tmp/eleven" "$dir/bench/bench_exchange" --count 11 >/dev/null
calls_of "$tmp/one" > "$tmp/a"
calls_of "$tmp/eleven" > "$tmp/b"
join -a 2 -e 0 -o 0,1.2,2.2 "$tmp/a" "$tmp/b" |
  awk '{ d = ($3 - $2) / 10; if (d > 0) { printf "  %-12s %g\n", $1, d; t += d } }
       END { printf "system calls per exchange: %g\n", t }'

echo "== a whole bring-up (plain UMTS profile)"
"$dir/tools/3gsim/3gsim" run umts-ready -- "$PWD/$dir/bench/bench_open" | grep '^bring-up\|^  allocation\|^stack'
"$dir/tools/3gsim/3gsim" run umts-ready -- "$PWD/$dir/bench/bench_open" --cold | grep 'heap\|^  allocation'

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
cp "$dir/src/lib_3g.so.1.0.0" "$tmp/x86.so"
strip --strip-all "$tmp/x86.so"
echo "lib_3g.so x86-64 stripped: $(wc -c < "$tmp/x86.so") bytes (goal < 102400)"
echo "NEEDED: $(readelf -d "$dir/src/lib_3g.so" | awk '/NEEDED/ { print $NF }' | tr '\n' ' ')"
if command -v mips-linux-gnu-g++ >/dev/null; then
  cmake -S . -B build/mips -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mips-linux-gnu.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build/mips --target lib_3g >/dev/null
  cp build/mips/src/lib_3g.so.1.0.0 "$tmp/mips.so"
  mips-linux-gnu-strip --strip-all "$tmp/mips.so"
  echo "lib_3g.so big-endian MIPS stripped: $(wc -c < "$tmp/mips.so") bytes (goal < 102400)"
else
  echo "big-endian MIPS: no cross compiler (scripts/deps.sh g++-mips-linux-gnu)"
fi
