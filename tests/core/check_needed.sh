#!/bin/sh
# The commands a router ships load with the C library and our two
# libraries alone: no libstdc++ (about 2 MB the flash has no room for), no
# libgcc_s, no libm.
#   check_needed.sh READELF PROGRAM...
set -eu
readelf=$1
shift
status=0
for program in "$@"; do
  needed=$("$readelf" -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  [ -n "$needed" ] || { echo "$program: readelf -d shows no NEEDED entry"; status=1; }
  for lib in $needed; do
    case $lib in
      libc.so | libc.so.* | libc.musl-*.so.* | ld-linux*.so.* | lib_3g.so.* | libvarstore.so.*) ;;
      *) echo "$program needs $lib: only the C library, lib_3g and libvarstore may be"; status=1 ;;
    esac
  done
done
exit $status
