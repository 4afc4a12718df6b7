#!/bin/sh
# The firmware programs load with the C library and our two libraries alone
# (check_needed.sh) and take nothing from the heap: they import no allocator.
#   check_programs.sh READELF NM PROGRAM...
set -eu
readelf=$1
nm=$2
shift 2
status=0
for program in "$@"; do
  name=$(basename "$program")
  sh "$(dirname "$0")/../core/check_needed.sh" "$readelf" "$program" || status=1
  heap=$("$nm" -D --undefined-only "$program" | awk '{ print $NF }' |
         sed 's/@.*//' |
         grep -E '^(malloc|calloc|realloc|free|strdup|strndup|fopen|fopen64|getline|asprintf|_Zn[wa].*)$' || true)
  if [ -n "$heap" ]; then
    echo "$name imports heap functions:" $heap
    status=1
  fi
done
exit $status
