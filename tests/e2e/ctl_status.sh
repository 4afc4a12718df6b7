#!/usr/bin/env bash
# 3gctl status on the simulated router: without --refresh it reads the store
# alone (no AT command reaches the modem) and gives each figure its age;
# with --refresh it asks each figure once, with the queries of the stick's
# own family only, within 8.5 s on the E1550. Fields that do not apply to
# the stick are left out; every figure carries its meaning.
# Usage: ctl_status.sh PATH/TO/3gsim
set -u
sim=$1
failed=0
bad() { echo "FAIL: $*"; failed=1; }
has_line() { printf '%s\n' "$1" | grep -Eqx -- "$2"; }
# How often the listing of "3gsim commands" shows COMMAND sent on PORT (0
# when not at all).
times_sent() {
  printf '%s\n' "$1" | awk -v port="$2" -v cmd="$3" \
    '$1 == port && $NF == cmd { n += $2 } END { print n + 0 }'
}

# ---- Plain status: the store, with ages, and nothing sent.
# A signal published 30 s ago, an empty APN password, an APN source; the
# operator is not published at all.
seed='varstore set KEY_SIGNAL_STRENGTH 54 &&
  varstore set KEY_3G_APN_PASSWORD --str "" && varstore set KEY_3G_APN_SOURCE 2 &&
  touch -d "@$(( $(date +%s) - 30 ))" "$VARSTORE_DIR/801e0e00"'
out=$("$sim" commands umts-ready -- sh -c "$seed"' && s=$(date +%s%N) && 3gctl status &&
  e=$(date +%s%N) && echo "took_ms $(( (e - s) / 1000000 ))"' 2>&1)
has_line "$out" '== AT commands sent \(0 different\)' || bad "plain status sent AT commands: $out"
has_line "$out" 'source store \(.*no AT command was sent.*--refresh asks the modem\)' ||
  bad "plain status does not say it read the store: $out"
has_line "$out" 'time 20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]Z' ||
  bad "plain status gives no time: $out"
has_line "$out" 'signal 54 \(percent\) \[age 3[01] s\]' || bad "a signal published 30 s ago: $out"
has_line "$out" 'operator - \(not published\)' || bad "a key the store lacks is not shown as not published: $out"
has_line "$out" 'KEY_3G_APN_PASSWORD \(empty\) \[age [0-9]+ s\]' || bad "an empty APN password: $out"
has_line "$out" 'KEY_3G_APN_SOURCE 2 \(the provider database, by the SIM.s network\) \[age [0-9]+ s\]' ||
  bad "the APN source without its meaning: $out"
took=$(printf '%s\n' "$out" | sed -n 's/^took_ms //p')
[ -n "$took" ] && [ "$took" -lt 100 ] || bad "plain status took ${took:-?} ms, not under 100"

out=$("$sim" commands umts-ready -- sh -c "$seed"' && 3gctl --json status' 2>&1)
printf '%s\n' "$out" | sed -n '/^{/p' | python3 -c '
import json, sys
d = json.load(sys.stdin)
assert d["source"] == "store", d
assert d["signal"] == 54 and d["signal_meaning"] == "percent" and d["signal_age"] in (30, 31), d
assert d["operator"] is None and d["operator_meaning"] == "not published", d
assert d["operator_age"] is None, d
assert d["KEY_3G_APN_PASSWORD"] == "" and isinstance(d["KEY_3G_APN_PASSWORD_age"], int), d
assert isinstance(d["time_epoch"], int), d' || bad "3gctl --json status: $out"

# A secret that holds something stays hidden.
out=$("$sim" commands umts-ready -- sh -c 'varstore set KEY_3G_APN_PASSWORD --str s3cret && 3gctl status' 2>&1)
has_line "$out" 'KEY_3G_APN_PASSWORD \*\*\*\* \[age [0-9]+ s\]' || bad "the APN password is shown: $out"
printf '%s\n' "$out" | grep -v '^== ' | grep -q s3cret && bad "the APN password appears in the output: $out"

usage_out=$("$sim" commands umts-ready -- 3gctl status --now 2>&1)
case $usage_out in *"exited with 2"*) ;; *) bad "status --now does not exit 2: $usage_out" ;; esac

# ---- status --refresh on the E1550: each query once, the stick's own only.
out=$("$sim" commands umts-ready -- sh -c 's=$(date +%s%N) && 3gctl status --refresh &&
  e=$(date +%s%N) && echo "took_ms $(( (e - s) / 1000000 ))"' 2>&1)
for sent in "/dev/ttyUSB2 AT+CSQ" "/dev/ttyUSB2 AT+CIMI" "/dev/ttyUSB0 AT+CFUN?" \
            "/dev/ttyUSB2 AT+CREG?" "/dev/ttyUSB0 AT+CGATT?" "/dev/ttyUSB0 AT+CGMR" \
            "/dev/ttyUSB2 ATI" "/dev/ttyUSB2 AT^HVER"; do
  n=$(times_sent "$out" ${sent% *} "${sent#* }")
  [ "$n" -eq 1 ] || bad "status --refresh sent ${sent#* } $n times on ${sent% *}, not once"
done
# One operator query: the stick answers in the long format until it is
# switched to the short one, and is asked once more then.
n=$(times_sent "$out" /dev/ttyUSB2 'AT+COPS?')
[ "$n" -ge 1 ] && [ "$n" -le 2 ] || bad "status --refresh sent AT+COPS? $n times"
for other in "/dev/ttyUSB0 AT+COPS?" "/dev/ttyUSB0 AT+CRM?" "/dev/ttyUSB2 AT!GSMINFO?" \
             "/dev/ttyUSB2 AT!GSTATUS?" "/dev/ttyUSB2 AT+USET?" "/dev/ttyUSB2 AT+RSCP?" \
             "/dev/ttyUSB0 AT+CUSD=1,*100#,15"; do
  n=$(times_sent "$out" ${other% *} "${other#* }")
  [ "$n" -eq 0 ] || bad "status --refresh sent ${other#* } on ${other% *}, a query that is not the E1550's"
done
printf '%s\n' "$out" | grep -q 'default (ERROR)' && bad "status --refresh sent a command the E1550 refuses: $out"
has_line "$out" 'source modem \(asked the modem now.*\)' || bad "status --refresh does not say it asked: $out"
for line in 'signal 54 \(percent\) \[age [01] s\]' 'operator voda UK \[age [01] s\]' \
            'service_type 2 \(UMTS\) \[age 0 s\]' 'imsi 234159876543210 \[age 0 s\]' \
            'creg 1 \(registered, home network\) \[age 0 s\]' \
            'cfun 1 \(full function: radio on, or no usable answer\) \[age 0 s\]' \
            'cgatt 1 \(attached\) \[age 0 s\]' 'version 11.608.12.02.21 \[age 0 s\]' \
            'serial - \(not published\)'; do
  has_line "$out" "$line" || bad "status --refresh has no line /$line/: $out"
done
for absent in crm signal_quality provider operator_by_imsi operator_selected balance modem_info extra_status; do
  printf '%s\n' "$out" | grep -q "^$absent " && bad "status --refresh shows $absent, which does not apply to the E1550"
done
took=$(printf '%s\n' "$out" | sed -n 's/^took_ms //p')
[ -n "$took" ] && [ "$took" -le 8500 ] || bad "status --refresh took ${took:-?} ms, over 8.5 s"

out=$("$sim" commands umts-ready -- 3gctl --json status --refresh 2>&1)
printf '%s\n' "$out" | sed -n '/^{/p' | python3 -c '
import json, sys
d = json.load(sys.stdin)
assert d["source"] == "modem" and d["signal"] == 54 and d["signal_age"] in (0, 1), d
assert d["cfun"] == 1 and d["cfun_age"] == 0 and "crm" not in d, d
assert d["serial"] is None and d["serial_age"] is None, d' || bad "3gctl --json status --refresh: $out"

# ---- A CDMA stick: the data mode is asked, registration and attach state
# (3GPP's) are not.
out=$("$sim" commands evdo-crm -- 3gctl status --refresh 2>&1)
[ "$(times_sent "$out" /dev/ttyUSB0 'AT+CRM?')" -eq 1 ] || bad "the EV-DO stick is not asked AT+CRM? once: $out"
[ "$(times_sent "$out" /dev/ttyUSB0 'AT+CGATT?')" -eq 0 ] || bad "the EV-DO stick is asked AT+CGATT?: $out"
[ "$(times_sent "$out" /dev/ttyUSB1 'AT+CREG?')" -eq 0 ] || bad "the EV-DO stick is asked AT+CREG?: $out"
[ "$(times_sent "$out" /dev/ttyUSB1 'ATI')" -eq 0 ] || bad "the ZTE stick is asked Huawei's ATI: $out"
has_line "$out" 'crm 0 \(asynchronous data or fax\) \[age 0 s\]' || bad "the EV-DO stick's data mode: $out"
printf '%s\n' "$out" | grep -Eq '^(cgatt|creg) ' && bad "the EV-DO stick shows cgatt or creg: $out"

[ $failed -eq 0 ] && echo "3gctl status checks passed"
exit $failed
