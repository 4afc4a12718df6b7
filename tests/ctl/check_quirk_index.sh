#!/bin/sh
# The quirk index is made from the library's sources; make_quirk_index.py
# refuses a tree where a table keyed by USB ID would be missing from it:
# a raw USB ID in a table, or a table of a row type that holds a USB ID
# (a UsbId, or a vendor and a product) whose rows name no device of
# usb_ids.h. The real tree passes.
#   check_quirk_index.sh PYTHON SOURCE_DIR
set -eu
python=$1
source=$2
script=$source/tools/3gctl/make_quirk_index.py
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0

"$python" "$script" "$source/src" "$tmp/index.h" ||
  { echo "FAIL: the index is not made from the real tree"; status=1; }
grep -qF '"kGeneralNames\0"' "$tmp/index.h" ||
  { echo "FAIL: the index does not list kGeneralNames"; status=1; }

# Each stray table, in a copy of the tree: the index must not be made.
refused() {
  rm -rf "$tmp/src" "$tmp/stray.h"
  cp -R "$source/src" "$tmp/src"
  printf '%s\n' "$2" >> "$tmp/src/device/families.h"
  if "$python" "$script" "$tmp/src" "$tmp/stray.h" 2> "$tmp/err"; then
    echo "FAIL: the index is made with $1"
    status=1
  elif ! grep -q "$3" "$tmp/err"; then
    echo "FAIL: with $1 the refusal does not name $3: $(cat "$tmp/err")"
    status=1
  fi
  [ ! -e "$tmp/stray.h" ] || { echo "FAIL: an index was left with $1"; status=1; }
}
refused "a raw USB ID" \
  'namespace lib3g { inline constexpr UsbId kStray[] = {{0x12d1, 0x1001}}; }' kStray
refused "a row type holding a UsbId" \
  'namespace lib3g { struct StrayRow { UsbId id; int n; };
inline constexpr StrayRow kStrayRows[] = {{.id = kNoId, .n = 1}}; }' kStrayRows
refused "vendor and product figures" \
  'namespace lib3g { struct StrayQuirk { int vendor; int product; };
inline constexpr StrayQuirk kStrayQuirks[] = {{.vendor = 4817, .product = 4097}}; }' kStrayQuirks
refused "a device usb_ids.h does not name" \
  'namespace lib3g { inline constexpr UsbId kStrays[] = {modem::kNoSuchModem}; }' kNoSuchModem
exit $status
