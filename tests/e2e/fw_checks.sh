#!/usr/bin/env bash
# The firmware programs' command lines, inside 3gsim against a modem that
# answers (umts-ready), as 3gctl's are: --version is one line "NAME (lib_3g)
# VERSION"; a bad command line is one line naming the fault, then "Try
# 'NAME --help'.", with the bad-argument status 2; a LIB3G_ROOT that 3gctl
# refuses is refused by every program, which then makes nothing there.
set -u
failed=0
bad() { echo "FAIL: $*"; failed=1; }
out=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$out" "$errors"' EXIT

programs="3gctl varstore lib3g-hotplug auto_apn get_3g_status 3g-action send_ATcmd"
for p in $programs; do
  "$p" --version > "$out" 2> "$errors"; rc=$?
  [ $rc -eq 0 ] || bad "$p --version exited $rc"
  grep -qx "$p (lib_3g) [0-9][0-9.]*" "$out" && [ "$(wc -l < "$out")" -eq 1 ] ||
    bad "$p --version printed: $(cat "$out" "$errors")"
  "$p" --help > "$out" 2>&1 || bad "$p --help exited $?"
  grep -q -- '--version' "$out" || bad "$p --help does not name --version"
done

# PROGRAM ARGS... | the fault it must name (the first line, whole) | the
# help it points to, when it is not the program's ("3gctl VERB").
while IFS='|' read -r call fault help; do
  # shellcheck disable=SC2086 # the call is words
  $call > "$out" 2> "$errors"; rc=$?
  name=${help:-${call%% *}}
  [ $rc -eq 2 ] || bad "'$call' exited $rc, not 2"
  [ ! -s "$out" ] || bad "'$call' printed on standard output: $(cat "$out")"
  [ "$(sed -n 1p "$errors")" = "$fault" ] ||
    bad "'$call' said '$(sed -n 1p "$errors")', not '$fault'"
  [ "$(sed -n 2p "$errors")" = "Try '$name --help'." ] && [ "$(wc -l < "$errors")" -eq 2 ] ||
    bad "'$call' did not end with the way to the help: $(cat "$errors")"
done <<'CALLS'
send_ATcmd -x|send_ATcmd: unknown option '-x'
send_ATcmd /dev/modem2|send_ATcmd: no COMMAND given after PORT /dev/modem2
send_ATcmd modem2 AT|send_ATcmd: PORT 'modem2' is not a device path: give one under /dev, such as /dev/modem2 or /dev/ttyUSB2
send_ATcmd -w|send_ATcmd: -w takes seconds from 0 to 60
3g-action frob|3g-action: unknown verb 'frob': start, stop or status
3g-action|3g-action: no verb given: start, stop or status
3g-action start -w forever|3g-action: start takes only -w SECONDS (0 to 600)
3g-action stop now|3g-action: stop takes no arguments
get_3g_status -z|get_3g_status: unknown option '-z'
get_3g_status -i 0|get_3g_status: -i takes whole seconds from 1 to 3600
get_3g_status -d --once|get_3g_status: -d and --once do not go together
varstore frob|varstore: unknown verb 'frob': get, set, unset or list
varstore get|varstore: get takes a KEY
varstore get KEY_NO_SUCH|varstore: unknown key 'KEY_NO_SUCH': give a key name of lib_3g.h (KEY_SIGNAL_STRENGTH) or a hex id (0x801e0e00)
auto_apn --show|auto_apn: --show takes an IMSI
auto_apn --show abc|auto_apn: --show: 'abc' is not an IMSI (5 to 15 digits, such as 234159876543210)
auto_apn --frob|auto_apn: unknown argument '--frob'
lib3g-hotplug --frob|lib3g-hotplug: takes no arguments (udev's variables say the event), got '--frob'
3gctl frob|3gctl: unknown verb 'frob'
3gctl signal extra|3gctl signal: takes no arguments, got 'extra'|3gctl signal
3gctl at modem2 AT|3gctl at: PORT 'modem2' is not a device path: give one under /dev, such as /dev/modem2 or /dev/ttyUSB2|3gctl at
3gctl at /dev/modem2|3gctl at: wrong arguments (usage: 3gctl at PORT COMMAND [--wait SECONDS] [--baud RATE])|3gctl at
3gctl set 0x12345678 5|3gctl set: 0x12345678 is not in the key catalogue, so its type is unknown: write it with varstore set 0x12345678 --int N (or --str TEXT)|3gctl set
CALLS

# A root that does not exist: refused with 2 by each, never made.
missing=$LIB3G_ROOT/no-such-root
for call in "3gctl keys" "lib3g-hotplug" "auto_apn" "get_3g_status --once" \
            "3g-action status" "send_ATcmd /dev/modem2 AT"; do
  # shellcheck disable=SC2086
  LIB3G_ROOT=$missing ACTION=add DEVNAME=/dev/ttyUSB0 ID_VENDOR_ID=12d1 \
    ID_MODEL_ID=1001 ID_USB_INTERFACE_NUM=00 $call > /dev/null 2> "$errors"; rc=$?
  [ $rc -eq 2 ] || bad "'$call' under a missing LIB3G_ROOT exited $rc, not 2"
  grep -q "LIB3G_ROOT $missing: No such file or directory" "$errors" ||
    bad "'$call' under a missing LIB3G_ROOT said: $(cat "$errors")"
  [ ! -e "$missing" ] || { bad "'$call' made the missing LIB3G_ROOT"; rm -rf "$missing"; }
done

# udev's variables: the malformed one is named, and nothing is touched.
before=$(varstore get KEY_MODEM_VID)
ACTION=add DEVNAME=/dev/ttyUSB0 ID_VENDOR_ID=zzzz ID_MODEL_ID=1001 \
  ID_USB_INTERFACE_NUM=00 lib3g-hotplug 2> "$errors"; rc=$?
[ $rc -eq 1 ] || bad "lib3g-hotplug with ID_VENDOR_ID=zzzz exited $rc, not 1"
grep -q "event not handled, nothing touched: ID_VENDOR_ID 'zzzz' is not 1 to 4 hex digits" "$errors" ||
  bad "lib3g-hotplug with ID_VENDOR_ID=zzzz said: $(cat "$errors")"
[ "$(varstore get KEY_MODEM_VID)" = "$before" ] || bad "a malformed event changed KEY_MODEM_VID"

# send_ATcmd: the reply's lines without CRs or blank lines; an error reply
# exits 3 as 3gctl at does; a missing port is named.
send_ATcmd /dev/modem2 AT+CSQ > "$out" 2> "$errors"; rc=$?
[ $rc -eq 0 ] || bad "send_ATcmd AT+CSQ exited $rc: $(cat "$errors")"
grep -q $'\r' "$out" && bad "send_ATcmd printed CRs: $(od -c "$out" | head -3)"
grep -qx '' "$out" && bad "send_ATcmd printed blank lines"
# (the E1550's unsolicited reports, "^RSSI:17", may come among them)
[ "$(grep -v '^\^' "$out" | sed -n 1,3p)" = $'AT+CSQ\n+CSQ: 17,99\nOK' ] || bad "send_ATcmd AT+CSQ printed: $(cat "$out")"
send_ATcmd /dev/modem2 AT+NOSUCH > "$out" 2> "$errors"; rc=$?
[ $rc -eq 3 ] || bad "send_ATcmd on an ERROR reply exited $rc, not 3"
grep -q 'the modem answered ERROR to AT+NOSUCH' "$errors" || bad "send_ATcmd on ERROR said: $(cat "$errors")"
send_ATcmd /dev/ttyUSB7 AT 2> "$errors"; rc=$?
[ $rc -eq 1 ] || bad "send_ATcmd on a missing port exited $rc, not 1"
grep -q "^send_ATcmd: /dev/ttyUSB7 ($LIB3G_ROOT/dev/ttyUSB7) does not exist" "$errors" ||
  bad "send_ATcmd on a missing port said: $(cat "$errors")"

# 3g-action: a refused APN names the key, the character and the fix.
varstore set KEY_3G_APN 'inter"net'
3g-action start -w 0 > /dev/null 2> "$errors"; rc=$?
[ $rc -eq 4 ] || bad "3g-action start with a refused APN exited $rc, not 4"
grep -qF "3g-action: KEY_3G_APN \"inter\"net\" is refused: '\"' (character 6) is not a letter, digit, '.', '-' or '_'" "$errors" ||
  bad "3g-action start with a refused APN said: $(cat "$errors")"
grep -q 'set the APN in KEY_APN (3gctl set KEY_APN internet) and run auto_apn' "$errors" ||
  bad "3g-action start with a refused APN gives no fix: $(cat "$errors")"
3g-action stop > /dev/null 2>&1

[ $failed -eq 0 ] && echo "firmware command-line checks passed"
exit $failed
