#!/bin/sh
# The firmware programs load with the C library alone (no libstdc++, no
# libgcc_s) and take nothing from the heap: they import no allocator.
#   check_programs.sh READELF NM PROGRAM...
set -eu
readelf=$1
nm=$2
shift 2
status=0
for program in "$@"; do
  name=$(basename "$program")
  needed=$("$readelf" -d "$program" | awk '/NEEDED/ { print $NF }' | tr -d '[]')
  if echo "$needed" | grep -E '^lib(stdc\+\+|gcc_s)\.'; then
    echo "$name needs the C++ runtime"
    status=1
  fi
  heap=$("$nm" -D --undefined-only "$program" | awk '{ print $NF }' |
         sed 's/@.*//' |
         grep -E '^(malloc|calloc|realloc|free|strdup|strndup|fopen|fopen64|getline|asprintf|_Zn[wa].*)$' || true)
  if [ -n "$heap" ]; then
    echo "$name imports heap functions:" $heap
    status=1
  fi
  echo "$name needs:" $needed
done
exit $status
