#!/usr/bin/env bash
# 3gctl at on the Sierra AC880's /dev/ttyUSB2, which listens only at 115200
# baud: the library's exchange reaches it on its second pass, --baud 115200
# at once, and --baud 57600 not at all (exit 4, and a word on why).
set -u
status=0
bad() { echo "FAIL: $*"; status=1; }
out=$(3gctl at /dev/ttyUSB2 AT+CFUN? 2>&1); rc=$?
[ $rc -eq 0 ] && printf '%s' "$out" | grep -q '+CFUN: 0' || bad "3gctl at /dev/ttyUSB2 AT+CFUN? (exit $rc): $out"
out=$(3gctl --json at /dev/ttyUSB2 AT+CFUN? --baud 115200 2>&1); rc=$?
[ $rc -eq 0 ] || bad "--baud 115200 exited $rc: $out"
printf '%s' "$out" | python3 -c '
import json, sys
d = json.load(sys.stdin)
assert d["lines"] == ["+CFUN: 0"] and d["result"] == "OK" and d["baud"] == 115200, d' || bad "--baud 115200 JSON: $out"
err=$(3gctl at /dev/ttyUSB2 AT+CFUN? --baud 57600 --wait 0.2 2>&1 >/dev/null); rc=$?
[ $rc -eq 4 ] || bad "--baud 57600 exited $rc, not 4"
printf '%s' "$err" | grep -q 'no answer from /dev/ttyUSB2 within 0.2 s of silence, at 57600 baud' || bad "--baud 57600 says: $err"
out=$(3gctl at /dev/ttyUSB2 ATI 2>&1); rc=$?
[ $rc -eq 3 ] || bad "ATI, which this modem refuses, exited $rc, not 3: $out"
[ $status -eq 0 ] && echo "3gctl at speed checks passed"
exit $status
