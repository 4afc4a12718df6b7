#!/bin/sh
# Every C and C++ source of the tree is laid out as .clang-format says:
# clang-format changes nothing in it.
#   check_format.sh SOURCE_DIR CLANG_FORMAT
set -u
cd "$1" || exit 1
format=$2
if ! command -v "$format" >/dev/null 2>&1; then
  echo "FAIL: no $format (scripts/deps.sh clang-format installs it)"
  exit 1
fi
list=$(mktemp)
trap 'rm -f "$list"' EXIT
find src include tools tests bench platform -type f \
  \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) | sort > "$list"
count=$(wc -l < "$list")
if [ "$count" -eq 0 ]; then
  echo "FAIL: no source found under $1"
  exit 1
fi
if ! xargs "$format" --style=file --dry-run -Werror < "$list"; then
  echo "FAIL: the files above are not laid out as .clang-format says" \
    "(clang-format -i FILE lays one out)"
  exit 1
fi
echo "$count sources laid out as .clang-format says"
