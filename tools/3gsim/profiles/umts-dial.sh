#!/bin/sh
# The umts-dial profile's run, inside 3gsim: the stick is plugged (udev's
# run of lib3g-hotplug for each interface), opened, given its APN, watched
# by the status monitor, dialled to CONNECT, stopped and unplugged again. Each step is
# checked; the first that fails ends the run with status 1.
r=$LIB3G_ROOT
sim=$r/3gsim
step() { echo "-- $*"; }
fail() { echo "FAIL: $*"; exit 1; }
# A process that has ended but is not yet reaped (3gsim reaps orphans at
# the end of the run) counts as gone.
alive() {
  [ -n "$1" ] && kill -0 "$1" 2>/dev/null || return 1
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
  [ -n "$state" ] && [ "$state" != Z ]
}
# Waits up to $1 tenths of a second for the test in the rest to hold.
within() {
  n=$1; shift
  while [ "$n" -gt 0 ]; do
    "$@" && return 0
    sleep 0.1
    n=$((n - 1))
  done
  "$@"
}

step "plug: udev runs lib3g-hotplug for the E1550's interfaces 0, 1 and 2"
for i in 0 1 2; do
  ACTION=add DEVNAME=/dev/ttyUSB$i ID_VENDOR_ID=12d1 ID_MODEL_ID=1001 \
    ID_USB_INTERFACE_NUM=0$i lib3g-hotplug || fail "lib3g-hotplug for interface $i"
done
[ "$(cat "$r/var/usbserial")" = "1 12d1 1001" ] || fail "/var/usbserial: $(cat "$r/var/usbserial")"
case $(readlink "$r/var/dev/modem") in */ttyUSB0) ;; *) fail "/var/dev/modem: $(readlink "$r/var/dev/modem")" ;; esac
case $(readlink "$r/var/dev/modem2") in */ttyUSB2) ;; *) fail "/var/dev/modem2: $(readlink "$r/var/dev/modem2")" ;; esac

step "open"
3gctl open > /dev/null 2>&1 || fail "3gctl open exited $?"
[ "$(varstore get KEY_3G_APN)" = everywhere ] || fail "APN for 23430: $(varstore get KEY_3G_APN)"
monitor=$(cat "$r/var/run/get_3g_status.pid" 2>/dev/null)
alive "$monitor" || fail "no status monitor after the open"

step "monitor: the status comes back while send_ATcmd uses /dev/modem2"
varstore unset KEY_SIGNAL_STRENGTH && varstore unset KEY_NETWORK_NAME &&
  varstore unset KEY_VOICE_REG_STATUS || fail "cannot clear the status keys"
refreshed() {
  varstore get KEY_SIGNAL_STRENGTH > /dev/null 2>&1 &&
    varstore get KEY_NETWORK_NAME > /dev/null 2>&1 &&
    varstore get KEY_VOICE_REG_STATUS > /dev/null 2>&1
}
sends=0
while ! refreshed; do
  [ $sends -lt 60 ] || fail "the monitor refreshed nothing in $sends exchanges"
  send_ATcmd /dev/modem2 ATI > /dev/null || fail "send_ATcmd did not get the shared port ($?)"
  sends=$((sends + 1))
  sleep 0.5
done
[ "$(varstore get KEY_SIGNAL_STRENGTH)" -gt 0 ] || fail "signal $(varstore get KEY_SIGNAL_STRENGTH)"
[ "$(varstore get KEY_NETWORK_NAME)" = EE ] || fail "operator $(varstore get KEY_NETWORK_NAME)"
echo "   refreshed after $sends exchanges of send_ATcmd, each answered"

step "dial: 3g-action start, chat up to CONNECT"
3g-action start || fail "3g-action start exited $?"
link=$(cat "$r/var/run/3g-action.pid" 2>/dev/null)
alive "$link" || fail "no link supervisor"
within 300 grep -sqx 'connect 0' "$sim/pppd.outcome" ||
  fail "chat did not reach CONNECT: $(cat "$sim/pppd.outcome" 2>/dev/null)"
pppd=$(cat "$sim/pppd.pid")
alive "$pppd" || fail "pppd ended after CONNECT"
[ "$(sed -n 1p "$sim/pppd.args")" = file ] &&
  [ "$(sed -n 2p "$sim/pppd.args")" = "$r/var/run/3g-action.options" ] ||
  fail "pppd's arguments: $(cat "$sim/pppd.args")"
[ "$(cat "$sim/pppd.mode")" = 600 ] || fail "options file mode $(cat "$sim/pppd.mode")"
grep -qx "$r/dev/modem" "$sim/pppd.options" || fail "no port in the options file"
grep -qx 'user eesecure' "$sim/pppd.options" || fail "no user name in the options file"
# start returned with the link up: the stand-in pppd's IPCP ran the ip-up
# script, 3g-action itself.
[ "$(varstore get KEY_LINK_STATE)" = 2 ] || fail "link state $(varstore get KEY_LINK_STATE)"
[ "$(varstore get KEY_LINK_ADDRESS)" = 10.64.64.64 ] || fail "address $(varstore get KEY_LINK_ADDRESS)"

step "stop: 3g-action stop ends the link and the monitor"
3g-action stop || fail "3g-action stop exited $?"
for p in "$pppd" "$link" "$monitor"; do
  ! alive "$p" || fail "process $p still runs: $(tr '\0' ' ' < "/proc/$p/cmdline")"
done
grep -qx 'hung up by SIGTERM' "$sim/pppd.outcome" || fail "pppd was not hung up: $(cat "$sim/pppd.outcome")"
[ "$(varstore get KEY_LINK_STATE)" = 0 ] && [ -z "$(varstore get KEY_LINK_ADDRESS)" ] ||
  fail "after the stop: state $(varstore get KEY_LINK_STATE), address $(varstore get KEY_LINK_ADDRESS)"
for f in /var/run/3g-action.pid /var/run/get_3g_status.pid /var/run/3g-action.options \
         /var/run/3g-action.chat; do
  [ ! -e "$r$f" ] || fail "$f left behind"
done
step "unplug: udev runs lib3g-hotplug as the interfaces go"
for i in 2 1 0; do
  ACTION=remove DEVNAME=/dev/ttyUSB$i ID_VENDOR_ID=12d1 ID_MODEL_ID=1001 \
    ID_USB_INTERFACE_NUM=0$i lib3g-hotplug || fail "lib3g-hotplug remove for interface $i"
done
for f in /var/dev/modem /var/dev/modem2 /var/usbserial /var/config/imsi; do
  [ ! -e "$r$f" ] && [ ! -L "$r$f" ] || fail "$f left after the unplug"
done
# The store keeps its keys: the USB ID reads 0:0, the IMSI empty.
[ "$(varstore get KEY_MODEM_VID):$(varstore get KEY_MODEM_PID)" = 0:0 ] &&
  [ -z "$(varstore get KEY_IMSI)" ] || fail "the stick's USB ID or IMSI stayed in the store"
echo "-- plugged, opened, dialled to CONNECT, stopped and unplugged"
