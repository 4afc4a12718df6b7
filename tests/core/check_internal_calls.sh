#!/bin/sh
# Inside the library, code calls internal functions, not the exported C
# functions of lib_3g.h: each exported function reads the modem's context
# (src/core/context.h) once and hands it down. The calls listed in KEPT are
# the exceptions, each with its reason at the call (none at present: no
# exported function's own open of the store or own read is needed where
# another one calls it).
#   check_internal_calls.sh SOURCE_DIR
set -eu
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# "file: called function" pairs allowed, one a line ("bringup/open.cpp:
# get_imsi").
cat > "$tmp/kept" <<'KEPT'
KEPT

# Every function lib_3g.h exports.
sed -n 's/^LIB3G_API [^(]*[ *]\([A-Za-z_][A-Za-z_0-9]*\)(.*/\1/p' \
  "$src/include/lib_3g.h" | sort -u > "$tmp/api"
[ -s "$tmp/api" ] || { echo "no exported functions found"; exit 1; }
names=$(paste -sd'|' "$tmp/api")

# Comments and string literals dropped; a definition starts at the first
# column with its type, a call does not.
status=0
cd "$src/src"
for f in $(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort); do
  sed -e 's|//.*||' -e 's|/\*.*\*/||g' -e 's/"\([^"\\]\|\\.\)*"//g' "$f" |
    grep -nE "(^|[^A-Za-z_0-9:.>])($names)[[:space:]]*\(" |
    grep -vE "^[0-9]+:(extern \"C\" )?[A-Za-z_][A-Za-z_0-9 ]*[ *]($names)\(" |
    while IFS= read -r line; do
      for name in $(echo "$line" |
                    grep -oE "(^|[^A-Za-z_0-9:.>])($names)[[:space:]]*\(" |
                    sed -E 's/^[^A-Za-z_]//; s/[[:space:]]*\($//'); do
        grep -qxF "$f: $name" "$tmp/kept" && continue
        echo "$f:${line%%:*}: calls the exported $name"
      done
    done
done > "$tmp/found"
if [ -s "$tmp/found" ]; then
  cat "$tmp/found"
  status=1
fi
echo "$(wc -l < "$tmp/api") exported functions; $(wc -l < "$tmp/kept")" \
     "exported calls kept inside the library"
exit $status
