#!/bin/sh
# The e1550-ppp profile's run, inside 3gsim in the PPP VM: plug to ping on
# a real PPP link. The stick has just been plugged (3gsim, as udev, ran
# lib3g-hotplug for each interface before this started), it is opened (auto_apn takes the APN from the provider
# database), and 3g-action start dials through chat to "CONNECT"; then the
# router's real pppd and the operator's negotiate LCP and IPCP. The link is
# up when ppp0 has its address, the default route goes through it, the
# store and resolv.conf hold the operator's DNS, and a ping crosses ppp0
# (its counters move: the operator's end is in another namespace). Then
# 3g-action stop hangs up and leaves nothing running. The first step that
# fails ends the run with status 1.
r=$LIB3G_ROOT
. "$(dirname "$0")/link_checks.sh"

t0=$(now)
step "plug: udev's runs of lib3g-hotplug for the E1550's interfaces 0, 1 and 2"
plugged

step "open: the APN from the provider database"
3gctl open >/dev/null 2>&1 || fail "3gctl open exited $?"
[ "$(varstore get KEY_3G_APN)" = everywhere ] || fail "APN for 23430: $(varstore get KEY_3G_APN)"
echo "   opened $(since "$t0") s after the plug"

step "dial: 3g-action start, chat to CONNECT, the real pppd, LCP and IPCP"
real_pppd
3g-action start || fail "3g-action start exited $?"
link_up 600 || fail "the link did not come up"
echo "   ppp0 up with $(ppp_address) $(since "$t0") s after the plug"
ping_across || fail "no ping across ppp0"
echo "plug to ping: $(since "$t0") s"

step "stop: 3g-action stop hangs up and leaves nothing running"
3g-action stop || fail "3g-action stop exited $?"
within 100 link_gone || fail "after the stop: $(ps | grep -v " \[")"
for f in /var/run/3g-action.pid /var/run/get_3g_status.pid /var/run/3g-action.options \
         /var/run/3g-action.chat; do
  [ ! -e "$r$f" ] || fail "$f left behind"
done
echo "   no pppd, no chat, no ppp0, no record left"
echo "-- plugged, opened, dialled, pinged across PPP and stopped"
