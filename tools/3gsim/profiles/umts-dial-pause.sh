#!/bin/sh
# The umts-dial-pause profile's run: the first dial fails, and a stop
# during the keeper's 300 s pause is taken at once.
fail() { echo "FAIL: $*"; exit 1; }
3g-action start
rc=$?
[ $rc -eq 3 ] || fail "start exited $rc, not 3"
[ "$(varstore get KEY_LINK_STATE)" = 3 ] || fail "state $(varstore get KEY_LINK_STATE), not 3 (waiting)"
[ "$(varstore get KEY_LINK_REASON)" = no-carrier ] || fail "reason $(varstore get KEY_LINK_REASON)"
before=$(date +%s%N)
3g-action stop || fail "stop exited $?"
ms=$(( ($(date +%s%N) - before) / 1000000 ))
echo "-- stop took $ms ms"
[ $ms -lt 5000 ] || fail "the stop waited $ms ms"
echo "-- stopped during the pause"
