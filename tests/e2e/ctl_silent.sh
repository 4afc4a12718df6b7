#!/usr/bin/env bash
# 3gctl against a modem that answers nothing, inside 3gsim: each query that
# fails exits with its documented status and says what failed and what to
# try; none fails without a word.
set -u
status=0
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
for case in signal:1:'no signal reading' model:1:'no model name' \
            version:1:'no firmware version' pin-status:4:'no usable answer about the SIM' \
            balance:1:'no balance could be read' 'at /dev/modem2 AT':4:'no answer from /dev/modem2' \
            imsi:4:'no IMSI: the modem gave no answer to AT+CIMI or AT+CPIN?'; do
  verb=${case%%:*}
  rest=${case#*:}
  want_exit=${rest%%:*}
  want_text=${rest#*:}
  # shellcheck disable=SC2086 # the verb may carry arguments
  3gctl $verb > /dev/null 2> "$errors"
  rc=$?
  [ $rc -eq "$want_exit" ] || { echo "FAIL: 3gctl $verb exited $rc, not $want_exit"; status=1; }
  grep -q "^3gctl ${verb%% *}: .*$want_text.*try" "$errors" ||
    { echo "FAIL: 3gctl $verb says: $(cat "$errors")"; status=1; }
done
# The SIM is asked on /dev/modem: the hint names that port.
3gctl pin-status > /dev/null 2> "$errors"
grep -qF '(try 3gctl at /dev/modem AT+CPIN?)' "$errors" ||
  { echo "FAIL: 3gctl pin-status hints at another port: $(cat "$errors")"; status=1; }
[ $status -eq 0 ] && echo "3gctl silent-modem checks passed"
exit $status
