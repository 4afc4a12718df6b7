#!/bin/sh
# The umts-dial-refused profile's run: a first dial that fails is reported by
# start, the keeper redials until the network takes the dial, the link's
# state is published, and stop ends it all.
r=$LIB3G_ROOT
sim=$r/3gsim
fail() { echo "FAIL: $*"; exit 1; }
within() {
  n=$1; shift
  while [ "$n" -gt 0 ]; do
    "$@" && return 0
    sleep 0.1
    n=$((n - 1))
  done
  "$@"
}
state_is() { [ "$(varstore get KEY_LINK_STATE 2>/dev/null)" = "$1" ]; }

echo "-- start: the first dial gets ERROR"
3g-action start
rc=$?
[ $rc -eq 3 ] || fail "start exited $rc, not 3 (the first dial failed)"
[ "$(varstore get KEY_LINK_REASON)" = dial-error ] || fail "reason $(varstore get KEY_LINK_REASON)"
reason_is() { [ "$(varstore get KEY_LINK_REASON 2>/dev/null)" = "$1" ]; }
# The keeper's 2 s pause after the second dial: chat's report said why.
within 100 reason_is dial-no-network || fail "reason $(varstore get KEY_LINK_REASON), not dial-no-network"
echo "-- the keeper dials again: +CME ERROR: 30, then CONNECT"
within 300 state_is 2 || fail "the link never came up: $(3g-action status | tr '\n' ' ')"
[ "$(wc -l < "$sim/pppd.runs")" -eq 3 ] || fail "pppd ran $(wc -l < "$sim/pppd.runs") times"
[ "$(varstore get KEY_LINK_ADDRESS)" = 10.64.64.64 ] || fail "address $(varstore get KEY_LINK_ADDRESS)"
[ "$(varstore get KEY_LINK_DNS1)" = 10.64.0.53 ] || fail "DNS1 $(varstore get KEY_LINK_DNS1)"
[ "$(varstore get KEY_LINK_ATTEMPTS)" = 0 ] || fail "attempts $(varstore get KEY_LINK_ATTEMPTS) once up"
grep -qx 'nameserver 10.64.0.54' "$r/etc/resolv.conf" || fail "resolv.conf: $(cat "$r/etc/resolv.conf")"
[ "$(cat "$r/var/run/3g_ifname")" = ppp0 ] || fail "no interface name"
3g-action status | grep -qx 'state 2 (up: the link has its address)' ||
  fail "3g-action status: $(3g-action status | tr '\n' ' ')"
3g-action status --json | grep -q '"address": "10.64.64.64"' || fail "3g-action status --json"
3gctl link | grep -qx 'link_address 10.64.64.64' || fail "3gctl link: $(3gctl link | tr '\n' ' ')"
3gctl link --json | grep -q '"link_reason": "up"' || fail "3gctl link --json: $(3gctl link --json)"

echo "-- stop"
3g-action stop || fail "stop exited $?"
grep -qx 'hung up by SIGTERM' "$sim/pppd.outcome" || fail "pppd: $(cat "$sim/pppd.outcome")"
grep -qx 'ip-up 0' "$sim/pppd.outcome" || fail "ip-up: $(cat "$sim/pppd.outcome")"
echo "-- redialled twice, up, stopped"
