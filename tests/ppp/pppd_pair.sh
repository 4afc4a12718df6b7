#!/bin/sh
# Inside the PPP VM (scripts/ppp-vm.sh): two real pppds over a
# pseudo-terminal pair, without the simulated modem. The router's pppd
# starts the operator's under "pty"; the operator's runs in a network
# namespace of its own, so that a ping to it can only cross the link
# (in one namespace the kernel would answer it over loopback). The router
# side must come up with the operator's address, the default route through
# ppp0 and the two DNS servers, and a ping must move ppp0's counters.
#   pppd_pair.sh
set -u
fail() { echo "FAIL: $*"; cat /tmp/router-pppd.log /tmp/operator-pppd.log 2>/dev/null; exit 1; }
within() {
  n=$1; shift
  while [ "$n" -gt 0 ]; do "$@" && return 0; sleep 0.1; n=$((n - 1)); done
  "$@"
}
# The operator: what a network gives a 3G stick's PPP link.
operator="unshare -n /usr/sbin/pppd notty 10.64.0.1:10.64.64.64 ms-dns 10.64.0.53 ms-dns 10.64.0.54"
operator="$operator noauth nodefaultroute nodetach local logfile /tmp/operator-pppd.log"
start=$(cut -d' ' -f1 /proc/uptime)
/usr/sbin/pppd pty "$operator" noauth nodetach local noipdefault usepeerdns defaultroute \
  lcp-echo-interval 2 lcp-echo-failure 3 ipparam pair logfile /tmp/router-pppd.log &
router=$!
up() { ip -4 addr show dev ppp0 2>/dev/null | grep -q 'inet 10.64.64.64 peer 10.64.0.1/32'; }
within 200 up || fail "ppp0 did not come up with 10.64.64.64: $(ip addr show 2>&1)"
echo "-- ppp0 up with 10.64.64.64 peer 10.64.0.1, $(awk -v s="$start" '{printf "%.2f", $1 - s}' /proc/uptime) s after pppd started"
within 50 sh -c 'ip route | grep -q "^default dev ppp0"' || fail "no default route through ppp0: $(ip route show)"
echo "-- default route: $(ip route | grep ^default)"
within 50 grep -qx 'nameserver 10.64.0.53' /etc/ppp/resolv.conf || fail "no DNS in /etc/ppp/resolv.conf"
grep -qx 'nameserver 10.64.0.54' /etc/ppp/resolv.conf || fail "no second DNS: $(cat /etc/ppp/resolv.conf)"
echo "-- DNS from the operator: $(grep nameserver /etc/ppp/resolv.conf | tr '\n' ' ')"
ns=$(cat /sys/class/net/ppp0/statistics/rx_packets):$(cat /sys/class/net/ppp0/statistics/tx_packets)
ping -c 3 -W 2 10.64.0.1 || fail "no ping across the link"
now=$(cat /sys/class/net/ppp0/statistics/rx_packets):$(cat /sys/class/net/ppp0/statistics/tx_packets)
rx0=${ns%:*} tx0=${ns#*:} rx1=${now%:*} tx1=${now#*:}
[ $((rx1 - rx0)) -ge 3 ] && [ $((tx1 - tx0)) -ge 3 ] ||
  fail "ppp0's counters did not move with the ping: rx $rx0 -> $rx1, tx $tx0 -> $tx1"
echo "-- the ping crossed ppp0: rx packets $rx0 -> $rx1, tx $tx0 -> $tx1"
# The operator's end is not in this namespace.
! ip addr show | grep -q 'inet 10.64.0.1/' || fail "10.64.0.1 is an address of the router's namespace"
# LCP echoes are answered: the link stays up past three missed intervals.
sleep 7
up || fail "the link fell while LCP echoes ran"
echo "-- the link stayed up over LCP echoes for 7 s"
kill "$router"
within 50 sh -c '! kill -0 '"$router"' 2>/dev/null' || fail "the router's pppd did not end on SIGTERM"
wait "$router"
within 50 sh -c '! pidof pppd >/dev/null' || fail "a pppd still runs: $(pidof pppd)"
! ip link show ppp0 >/dev/null 2>&1 || fail "ppp0 still there after the hang-up"
echo "-- hung up: no pppd, no ppp0"
echo "pppd pair passed"
