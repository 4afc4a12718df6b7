#!/usr/bin/env bash
# 3gctl open tells what happened, inside 3gsim: its exit status and the
# outcome line it prints.
#   ctl_outcome.sh EXIT OUTCOME
set -u
want_exit=$1
want=$2
out=$(3gctl open 2>/dev/null)
rc=$?
status=0
[ "$rc" -eq "$want_exit" ] || { echo "FAIL: 3gctl open exited $rc, not $want_exit"; status=1; }
printf '%s\n' "$out" | grep -qxF -- "outcome $want" ||
  { echo "FAIL: 3gctl open does not print 'outcome $want':"; printf '%s\n' "$out"; status=1; }
# The bring-up state once the open has returned: 1 handed over; a refused
# open leaves 4, which then means it ended before the hand-over (not that
# an open is running).
if [ "$want_exit" -eq 0 ]; then
  state='KEY_3G_STATE 1 (done: the open handed the modem over)'
else
  state='KEY_3G_STATE 4 (the open ended before the hand-over: it stays 4 until an open hands the modem over)'
fi
printf '%s\n' "$out" | grep -qxF -- "$state" ||
  { echo "FAIL: 3gctl open does not print '$state':"; printf '%s\n' "$out"; status=1; }
# Then the SIM's identity: no SIM is a refusal (3), as pin-status says it.
if [ "$want_exit" -eq 0 ] && printf '%s' "$want" | grep -q 'without a SIM'; then
  3gctl imsi > /dev/null 2> /tmp/ctl_outcome.$$; rc=$?
  [ $rc -eq 3 ] || { echo "FAIL: 3gctl imsi without a SIM exited $rc, not 3"; status=1; }
  grep -q '^3gctl imsi: no IMSI: the modem reports no SIM' /tmp/ctl_outcome.$$ ||
    { echo "FAIL: 3gctl imsi without a SIM said: $(cat /tmp/ctl_outcome.$$)"; status=1; }
  rm -f /tmp/ctl_outcome.$$
fi
[ $status -eq 0 ] && echo "3gctl open outcome checked"
exit $status
