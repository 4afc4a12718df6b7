# The checks of a router's PPP link in the PPP VM, for the scripts that
# drive the simulated router there (sourced; $r is the sandbox root).
step() { echo "-- $*"; }
fail() {
  echo "FAIL: $*"
  link_state | sed 's/^/   /'
  exit 1
}
# What the router has of the link, for a failure's report.
link_state() {
  ip addr show ppp0 2>&1
  echo "routes: $(ip route | tr '\n' ';')"
  echo "resolv.conf: $(tr '\n' ';' <"$r/etc/resolv.conf" 2>&1)"
  echo "KEY_LINK_STATE $(varstore get KEY_LINK_STATE 2>&1), KEY_LINK_REASON $(varstore get KEY_LINK_REASON 2>&1)"
  echo "pppd: $(running pppd), chat: $(running chat)"
}
# Seconds since the VM booted, to the hundredth.
now() { cut -d' ' -f1 /proc/uptime; }
since() { awk -v s="$1" '{printf "%.2f", $1 - s}' /proc/uptime; }
# Waits up to $1 tenths of a second for the test in the rest to hold.
# (Its count has a name of its own: the callers' loops use n.)
within() {
  within_left=$1; shift
  while [ "$within_left" -gt 0 ]; do
    "$@" && return 0
    sleep 0.1
    within_left=$((within_left - 1))
  done
  "$@"
}
operator=10.64.0.1
ppp_address() { ip -4 addr show dev ppp0 2>/dev/null | sed -n 's/.*inet \([0-9.]*\) peer.*/\1/p'; }
# The link as the router sees it: ppp0 with the operator's address for
# it, the default route through ppp0, the DNS servers in resolv.conf and
# in the store, and the keeper's state "up".
link_ready() {
  [ "$(ppp_address)" = 10.64.64.64 ] &&
    ip route | grep -q '^default dev ppp0' &&
    grep -qx 'nameserver 10.64.0.53' "$r/etc/resolv.conf" 2>/dev/null &&
    grep -qx 'nameserver 10.64.0.54' "$r/etc/resolv.conf" &&
    [ "$(varstore get KEY_LINK_STATE 2>/dev/null)" = 2 ]
}
link_up() { within "$1" link_ready; }
# A ping to the operator's end that crosses ppp0: its packet counters
# move by at least the ping's packets both ways.
counters() { echo "$(cat /sys/class/net/ppp0/statistics/rx_packets 2>/dev/null || echo 0) $(cat /sys/class/net/ppp0/statistics/tx_packets 2>/dev/null || echo 0)"; }
ping_across() {
  set -- $(counters)
  ping -c 1 -W 1 "$operator" >/dev/null 2>&1 || return 1
  set -- "$@" $(counters)
  [ $(($3 - $1)) -ge 1 ] && [ $(($4 - $2)) -ge 1 ]
}
# The processes of that name still running. One that has ended but is
# not yet reaped (3gsim reaps an ended orphan on its next turn) is gone.
running() {
  for pid in $(pidof "$1"); do
    [ "$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -c1)" = Z ] || echo "$pid"
  done
}
# Nothing of the link left: no pppd, no chat, no ppp0.
link_gone() {
  [ -z "$(running pppd)$(running chat)" ] && ! ip link show ppp0 >/dev/null 2>&1
}
# udev's runs of lib3g-hotplug (3gsim plays udev) made the hot-plug
# record and the port links.
plugged() {
  [ "$(cat "$r/var/usbserial" 2>/dev/null)" = "1 12d1 1001" ] ||
    fail "/var/usbserial: $(cat "$r/var/usbserial" 2>&1)"
  case $(readlink "$r/var/dev/modem") in */ttyUSB0) ;; *) fail "/var/dev/modem: $(readlink "$r/var/dev/modem")" ;; esac
}
# A profile whose network side is the operator's pppd gets the real pppd
# for the router too (the VM's kernel has PPP), and the router's /etc,
# where the link's resolv.conf goes.
real_pppd() {
  [ "$(readlink "$r/usr/sbin/pppd")" = /usr/sbin/pppd ] && [ -d "$r/etc" ] ||
    fail "the sandbox's pppd is not the real one ($(readlink "$r/usr/sbin/pppd")) or it has no /etc"
}
# Waits for the link to be back after a fault's clear at $2 (now's
# reading), at most $1 seconds; $what says how it ended ("back S s after
# the clear", "given up (REASON) ...", "not back within ..."), $reason the
# keeper's reason when it gave up.
await_back() {
  reason=
  while :; do
    if [ "$(varstore get KEY_LINK_STATE 2>/dev/null)" = 4 ]; then
      reason=$(varstore get KEY_LINK_REASON 2>/dev/null)
      what="given up ($reason) $(since "$2") s after the clear"
      return
    fi
    if link_ready && ping_across; then
      what="back $(since "$2") s after the clear"
      return
    fi
    if [ "$(since "$2" | cut -d. -f1)" -ge "$1" ]; then
      what="not back within $1 s"
      return
    fi
    sleep 0.2
  done
}
