#!/bin/sh
# A library has no thread-local storage (run for lib_3g.so and
# libvarstore.so). glibc carves a library's
# static TLS out of every thread's own stack, in every process that links
# the library: a TLS segment costs each thread of the firmware that much
# stack, and a thread whose stack is smaller than it cannot even start.
#   check_tls.sh LIBRARY_SO
set -eu
lib=$1
headers=$(readelf -lW "$lib") || { echo "readelf cannot read $lib"; exit 1; }
if printf '%s\n' "$headers" | grep -q '^ *TLS '; then
  echo "$lib has a TLS segment:"
  printf '%s\n' "$headers" | grep '^ *TLS '
  exit 1
fi
echo "no TLS segment in $lib"
