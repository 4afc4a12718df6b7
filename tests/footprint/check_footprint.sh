#!/bin/sh
# lib_3g.so stays small and off the heap: its stripped size is within the
# budget, and it imports no allocator, nor anything that allocates behind
# the caller's back (stdio streams, strdup, getline, the C++ runtime).
#   check_footprint.sh LIB_3G_SO NM STRIP BUDGET_BYTES
set -eu
lib=$1
nm=$2
strip=$3
budget=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

status=0
cp "$lib" "$tmp/lib.so"
"$strip" --strip-all "$tmp/lib.so"
size=$(wc -c < "$tmp/lib.so")
echo "stripped size: $size bytes (budget $budget)"
if [ "$size" -gt "$budget" ]; then
  echo "over the size budget"
  status=1
fi

"$nm" -D --undefined-only "$lib" | awk '{ print $NF }' | sed 's/@.*//' |
  sort -u > "$tmp/imports"
heap='^(malloc|calloc|realloc|reallocarray|free|memalign|posix_memalign|aligned_alloc|valloc|strdup|strndup|fopen|fopen64|fdopen|freopen|fmemopen|open_memstream|popen|getline|getdelim|asprintf|vasprintf|scandir|_Zn[wa].*|_Zd[la].*|__cxa_.*exception.*|__cxa_guard_.*)$'
if grep -E "$heap" "$tmp/imports" > "$tmp/bad"; then
  echo "imports that allocate on the heap:"
  cat "$tmp/bad"
  status=1
fi
exit $status
