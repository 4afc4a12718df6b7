#!/bin/sh
# On the simulated router ("3gsim run umts-ready -- monitor_e2e.sh ..."):
# the real status monitor publishes the modem's status while another
# program uses the shared port "/dev/modem2" between its exchanges, and
# "3g-action stop" ends it and leaves nothing in /var/run.
#   monitor_e2e.sh GET_3G_STATUS 3G_ACTION
set -u
monitor=$1
action=$2
fail() { echo "FAIL: $*"; "$action" stop; exit 1; }

[ -z "$(3gctl keys | grep KEY_SIGNAL_STRENGTH)" ] ||
  fail "the store had a signal before the monitor ran"
"$monitor" -d -i 1 || fail "the monitor did not start"
[ -s "$LIB3G_ROOT/var/run/get_3g_status.pid" ] || fail "no monitor record"
# Each exchange waits a second of silence after the modem's answer; the
# monitor refreshes every second or so meanwhile. The library's lock wait
# gives up after 5 tries: an answer is the port shared.
i=0
while [ $i -lt 6 ]; do
  out=$(3gctl at /dev/modem2 AT) || fail "3gctl at: the port was not shared"
  case $out in *OK*) ;; *) fail "3gctl at: no OK but '$out'" ;; esac
  i=$((i + 1))
done
keys=$(3gctl keys)
for key in KEY_SIGNAL_STRENGTH KEY_NETWORK_NAME KEY_SERVICE_TYPE \
           KEY_VOICE_REG_STATUS KEY_SIM_STATUS; do
  echo "$keys" | grep -q "^$key " || fail "the monitor did not publish $key"
done
"$action" stop || fail "3g-action stop failed"
left=$(ls -A "$LIB3G_ROOT/var/run")
[ -z "$left" ] || fail "left in /var/run: $left"
[ ! -e "$LIB3G_ROOT/tmp/atcmd_lock" ] || fail "the shared port's lock is left"
echo "monitor e2e: ok"
