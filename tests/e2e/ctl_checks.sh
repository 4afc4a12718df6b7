#!/usr/bin/env bash
# 3gctl's promises, run inside 3gsim against a modem that answers: every
# verb takes --help (exit 0) and says what its exit status means, every
# verb that prints figures prints one valid JSON object with --json, a
# failure never comes without a word, bad arguments exit 2, and the
# messages name what failed and why.
set -u
failed=0
bad() { echo "FAIL: $*"; failed=1; }
json_ok() { python3 -c 'import json, sys; d = json.load(sys.stdin); assert isinstance(d, dict)'; }
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

verbs=$(3gctl --help | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p' | tr '\n' ' ')
[ -n "$verbs" ] || bad "3gctl --help lists no verbs"
for v in $verbs; do
  help=$(3gctl "$v" --help) || bad "3gctl $v --help exited $?"
  case $help in *"Exit status: "*) ;; *) bad "3gctl $v --help says nothing of its exit status" ;; esac
done
3gctl --version | grep -qx '3gctl (lib_3g) [0-9][0-9.]*' || bad "3gctl --version: $(3gctl --version 2>&1)"
varstore --version | grep -qx 'varstore (lib_3g) [0-9][0-9.]*' || bad "varstore is not on the sandbox's PATH, or --version fails"

for call in status status:--refresh keys signal operator imsi radio version info balance ready \
            id model link pin-status sim-status:cpin oplock prefer-mode reset open; do
  v=${call%%:*}
  args=()
  [ "$call" = "$v" ] || args=("${call#*:}")
  case " $verbs " in *" $v "*) ;; *) bad "no verb $v"; continue ;; esac
  out=$(3gctl --json "$v" "${args[@]}" 2>"$errors")
  rc=$?
  case $rc in
    0|1|3|4|5) ;;
    *) bad "3gctl --json $v exited $rc" ;;
  esac
  [ $rc -eq 0 ] || [ -s "$errors" ] || bad "3gctl $v exited $rc without a word"
  [ $rc -eq 0 ] || [ -n "$out" ] || continue
  printf '%s' "$out" | json_ok || bad "3gctl --json $v printed no JSON object: $out"
done

# After the open above: the store by key name and type, numbers with their
# meanings, the USB ID in hex as the store listing shows it.
keys=$(3gctl keys --all)
for line in 'KEY_3G_STATE int 1 (done: the open handed the modem over)' \
            'KEY_3G_INIT_DONE int 1 (an open ran to its end)' \
            'KEY_SIM_STATUS int 1 (SIM ready)' 'KEY_SERVICE_TYPE int 2 (UMTS)' \
            'KEY_MODEM_VID int 4817 (0x12d1)' 'KEY_NETWORK_NAME str voda UK' \
            'KEY_PIN_CODE str -'; do
  printf '%s\n' "$keys" | grep -qxF -- "$line" || bad "3gctl keys --all has no line '$line'"
done
open=$(3gctl open 2>/dev/null)
for line in 'result 0 (handed over to the connection manager)' \
            'outcome handed over: SIM ready, E1550, signal 54%, operator voda UK' \
            'KEY_MODEM_VID 4817 (0x12d1)' 'KEY_SIM_STATUS 1 (SIM ready)'; do
  printf '%s\n' "$open" | grep -qxF -- "$line" || bad "3gctl open has no line '$line': $open"
done
3gctl --json open 2>/dev/null | python3 -c '
import json, sys
d = json.load(sys.stdin)
assert d["KEY_SIM_STATUS"] == 1 and d["KEY_SIM_STATUS_meaning"] == "SIM ready", d
assert d["KEY_MODEM_VID"] == 0x12d1 and d["KEY_MODEM_VID_meaning"] == "0x12d1", d
assert d["result"] == 0, d' || bad "3gctl --json open does not keep the numbers and add their meanings"

# link: two ports are the healthy case; a missing link is named in the
# result's meaning, and in JSON a missing device or interface is null.
out=$(3gctl link 2>"$errors"); rc=$?
[ $rc -eq 0 ] || bad "3gctl link exited $rc on a healthy router: $(cat "$errors")"
printf '%s\n' "$out" | grep -q '^modem_links .*(two devices: ' || bad "3gctl link does not say what its result means: $out"
3gctl --json link 2>/dev/null | python3 -c '
import json, sys
d = json.load(sys.stdin)
assert d["ifname"] is None and d["modem2"] == "ttyUSB2", d' || bad "3gctl --json link: no interface is not null"
3gctl --json id 2>/dev/null | python3 -c '
import json, sys
d = json.load(sys.stdin)
assert isinstance(d["families"], list) and d["card_id"] is None, d' || bad "3gctl --json id: families is no list"
links=$(readlink "$LIB3G_ROOT/var/dev/modem") links2=$(readlink "$LIB3G_ROOT/var/dev/modem2")
rm "$LIB3G_ROOT/var/dev/modem2"
out=$(3gctl link 2>"$errors"); rc=$?
[ $rc -eq 1 ] || bad "3gctl link without /var/dev/modem2 exited $rc, not 1"
printf '%s\n' "$out" | grep -qx 'modem_links -*[0-9]* (/var/dev/modem2 is missing: no command port)' ||
  bad "3gctl link without /var/dev/modem2 says: $out"
rm "$LIB3G_ROOT/var/dev/modem"
out=$(3gctl --json link 2>"$errors"); rc=$?
printf '%s' "$out" | python3 -c '
import json, sys
d = json.load(sys.stdin)
assert d["modem_links_meaning"] == "neither link exists: no modem is linked", d
assert d["modem"] is None and d["modem2"] is None, d' || bad "3gctl --json link with neither link: $out"
ln -s "$links" "$LIB3G_ROOT/var/dev/modem" && ln -s "$links2" "$LIB3G_ROOT/var/dev/modem2"

# at: JSON lines and final result code; an error reply exits 3; a missing
# port says so.
out=$(3gctl --json at /dev/modem2 AT+CSQ 2>"$errors"); rc=$?
[ $rc -eq 0 ] || bad "3gctl --json at AT+CSQ exited $rc"
printf '%s' "$out" | python3 -c '
import json, sys
d = json.load(sys.stdin)
assert d["result"] == "OK" and "+CSQ: 17,99" in d["lines"] and d["port"] == "/dev/modem2", d' ||
  bad "3gctl --json at AT+CSQ: $out"
# The E1550 sends a ^BOOT report after the OK of every fifth reply (the
# status monitor's among them): it is no part of lines (the answer), but of
# after.
boot=0
for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15; do
  [ $boot -eq 0 ] || break
  out=$(3gctl --json at /dev/modem2 AT+CSQ 2>"$errors")
  printf '%s' "$out" | python3 -c '
import json, sys
d = json.load(sys.stdin)
assert not any(l.startswith("^BOOT:") for l in d["lines"]), d
sys.exit(3 if any(l.startswith("^BOOT:") for l in d["after"]) else 0)'
  case $? in 0) ;; 3) boot=1 ;; *) bad "3gctl --json at: a report after OK among the lines: $out" ;; esac
done
[ $boot -eq 1 ] || bad "3gctl --json at: fifteen answers, no ^BOOT report in after"
# Plain: the reply's lines, no CR, no blank line.
out=$(3gctl at /dev/modem2 AT+CSQ 2>"$errors")
[ "$(printf '%s\n' "$out" | grep -v '^\^' | sed -n 1,3p)" = $'AT+CSQ\n+CSQ: 17,99\nOK' ] || bad "3gctl at AT+CSQ printed: $(printf '%s' "$out" | od -c | head -4)"
out=$(3gctl --json at /dev/modem2 AT+NOSUCH 2>"$errors"); rc=$?
[ $rc -eq 3 ] || bad "an ERROR reply exits $rc, not 3"
grep -q 'answered ERROR to AT+NOSUCH' "$errors" || bad "an ERROR reply says: $(cat "$errors")"
printf '%s' "$out" | python3 -c 'import json, sys; assert json.load(sys.stdin)["result"] == "ERROR"' ||
  bad "3gctl --json at AT+NOSUCH: $out"
3gctl at /dev/ttyUSB7 ATI 2>"$errors"; rc=$?
[ $rc -eq 1 ] || bad "a missing port exits $rc, not 1"
grep -q '/dev/ttyUSB7 (.*/dev/ttyUSB7) does not exist' "$errors" || bad "a missing port says: $(cat "$errors")"
out=$(3gctl --json at /dev/modem2 AT+CSQ --baud 115200 2>"$errors"); rc=$?
[ $rc -eq 0 ] || bad "3gctl at --baud 115200 exited $rc: $(cat "$errors")"
printf '%s' "$out" | python3 -c 'import json, sys; assert json.load(sys.stdin)["baud"] == 115200' ||
  bad "3gctl --json at --baud: $out"
[ ! -e "$LIB3G_ROOT/tmp/atcmd_lock" ] || bad "3gctl at --baud left the lock file"
3gctl at /dev/modem2 AT --baud 1234 2>/dev/null; [ $? -eq 2 ] || bad "an unknown --baud does not exit 2"

# set and varstore take key names.
3gctl set KEY_AT_DEBUG_LOG 0 || bad "3gctl set KEY_AT_DEBUG_LOG 0 exited $?"
[ "$(varstore get KEY_AT_DEBUG_LOG)" = 0 ] || bad "varstore get KEY_AT_DEBUG_LOG does not read what 3gctl set wrote"
3gctl set key_market_profile 0x0 || bad "3gctl set takes a name in any case and a hex number"
3gctl set KEY_NO_SUCH 1 2>/dev/null; [ $? -eq 2 ] || bad "3gctl set of an unknown key does not exit 2"
3gctl set KEY_MARKET_PROFILE many 2>/dev/null; [ $? -eq 2 ] || bad "3gctl set of a bad int does not exit 2"

# What failed, why, and what to try.
LIB3G_ROOT='/tmp/a b' 3gctl keys 2>"$errors"; rc=$?
[ $rc -eq 2 ] || bad "an unusable LIB3G_ROOT exits $rc, not 2"
grep -q "LIB3G_ROOT '/tmp/a b' cannot be used" "$errors" || bad "an unusable LIB3G_ROOT says: $(cat "$errors")"
LIB3G_ROOT=/no/such/root 3gctl signal 2>"$errors"; rc=$?
[ $rc -eq 2 ] || bad "a missing LIB3G_ROOT exits $rc, not 2"
grep -q 'LIB3G_ROOT /no/such/root: No such file or directory' "$errors" || bad "a missing LIB3G_ROOT says: $(cat "$errors")"
for v in keys imsi; do
  VARSTORE_DIR=/proc/no-store 3gctl $v 2>/dev/null; rc=$?
  [ $rc -eq 5 ] || bad "an unusable store exits $rc, not 5, for 3gctl $v"
done
VARSTORE_DIR=/proc/no-store 3gctl keys 2>"$errors"; rc=$?
grep -q 'cannot open the configuration store in /proc/no-store: No such file or directory; set VARSTORE_DIR' "$errors" ||
  bad "an unusable store says: $(cat "$errors")"

# On a terminal, open shows the library's log lines and what each step
# means; the figures come after them.
if command -v script > /dev/null 2>&1; then
  script -qec '3gctl open' /dev/null > "$errors" 2>&1 || bad "3gctl open on a terminal exited $?"
  tr -d '\r' < "$errors" > "$errors.lines"
  for want in '3gctl: check_modem_info[3,5]' '       asking for the modem'"'"'s model name (5 tries left)' \
              '3gctl: check_modem_info[voda UK]2' '       operator: voda UK (UMTS)' \
              '3gctl: init......end[0]' '       the open is done: the modem is handed over'; do
    grep -qxF -- "$want" "$errors.lines" || bad "3gctl open on a terminal has no line '$want': $(cat "$errors.lines")"
  done
  last_log=$(grep -n 'the open is done' "$errors.lines" | cut -d: -f1)
  result=$(grep -n '^result 0' "$errors.lines" | cut -d: -f1)
  [ -n "$last_log" ] && [ -n "$result" ] && [ "$last_log" -lt "$result" ] ||
    bad "3gctl open on a terminal: the figures are not after the progress lines"
  rm -f "$errors.lines"
fi

3gctl no-such-verb > /dev/null 2>&1; [ $? -eq 2 ] || bad "an unknown verb does not exit 2"
3gctl signal extra > /dev/null 2>&1; [ $? -eq 2 ] || bad "a stray argument does not exit 2"
3gctl --bogus keys > /dev/null 2>&1; [ $? -eq 2 ] || bad "an unknown option does not exit 2"
[ $failed -eq 0 ] && echo "3gctl checks passed"
exit $failed
