#!/bin/sh
# lib_3g.so exports nothing but the C API of its version script and loads
# without the C++ runtime.
#   check_exports.sh LIB_3G_SO LIB_3G_MAP
# Functions of the map that are not written yet are simply absent (nm lists
# only defined symbols): the check is that nothing outside the map shows.
set -eu
lib=$1
map=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Names between "global:" and "local:" in the version script.
sed -n '/global:/,/local:/p' "$map" | sed 's/[[:space:]]//g; s/;$//' |
  grep -v -e '^global:' -e '^local:' -e '^$' | sort -u > "$tmp/api"
# Defined dynamic symbols, version suffix dropped; version nodes are "A".
nm -D --defined-only "$lib" | awk '$2 != "A" { print $3 }' |
  sed 's/@.*//' | sort -u > "$tmp/exported"

status=0
extra=$(comm -13 "$tmp/api" "$tmp/exported")
if [ -n "$extra" ]; then
  echo "exported but not in $map:"
  echo "$extra"
  status=1
fi
if [ ! -s "$tmp/exported" ]; then
  echo "no C API exported at all"
  status=1
fi
readelf -d "$lib" | awk '/NEEDED/ { print $NF }' | tr -d '[]' > "$tmp/needed"
if grep -E '^lib(stdc\+\+|gcc_s)\.' "$tmp/needed"; then
  echo "needs the C++ runtime"
  status=1
fi
# The SONAME carries the major version.
readelf -d "$lib" | grep -q 'SONAME.*\[lib_3g\.so\.[0-9]*\]' || {
  echo "no SONAME lib_3g.so.MAJOR"
  status=1
}
echo "$(wc -l < "$tmp/exported") of $(wc -l < "$tmp/api") API functions" \
     "exported; needs: $(tr '\n' ' ' < "$tmp/needed")"
exit $status
