#!/bin/sh
# The umts-puk-link profile's run: the open, then 3g-action start, which
# must give up at once.
fail() { echo "FAIL: $*"; exit 1; }
3gctl open > /dev/null 2>&1
3g-action start
rc=$?
[ $rc -eq 4 ] || fail "start exited $rc, not 4 (given up)"
3g-action status | grep -qx 'reason puk' || fail "status: $(3g-action status | tr '\n' ' ')"
echo "-- given up at once: puk"
