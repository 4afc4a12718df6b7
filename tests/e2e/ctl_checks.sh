#!/usr/bin/env bash
# 3gctl's promises, run inside 3gsim against a modem that answers: every
# verb takes --help (exit 0), every verb that prints figures prints one
# valid JSON object with --json, and bad arguments exit 2.
set -u
failed=0
bad() { echo "FAIL: $*"; failed=1; }

verbs=$(3gctl --help | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p' | tr '\n' ' ')
[ -n "$verbs" ] || bad "3gctl --help lists no verbs"
for v in $verbs; do
  3gctl "$v" --help > /dev/null || bad "3gctl $v --help exited $?"
done

for call in status keys signal operator imsi radio version info balance ready \
            id model link pin-status sim-status:cpin oplock prefer-mode reset open; do
  v=${call%%:*}
  args=()
  [ "$call" = "$v" ] || args=("${call#*:}")
  case " $verbs " in *" $v "*) ;; *) bad "no verb $v"; continue ;; esac
  out=$(3gctl --json "$v" "${args[@]}" 2>/dev/null)
  rc=$?
  case $rc in
    0|1|3|4|5) ;;
    *) bad "3gctl --json $v exited $rc" ;;
  esac
  [ $rc -eq 0 ] || [ -n "$out" ] || continue
  printf '%s' "$out" | python3 -c 'import json, sys; d = json.load(sys.stdin); assert isinstance(d, dict)' ||
    bad "3gctl --json $v printed no JSON object: $out"
done

# After the open above: the store by key name and type.
keys=$(3gctl keys --all)
for line in 'KEY_3G_STATE int 1' 'KEY_3G_INIT_DONE int 1' 'KEY_NETWORK_NAME str voda UK' \
            'KEY_PIN_CODE str -'; do
  printf '%s\n' "$keys" | grep -qxF -- "$line" || bad "3gctl keys --all has no line '$line'"
done

3gctl no-such-verb > /dev/null 2>&1; [ $? -eq 2 ] || bad "an unknown verb does not exit 2"
3gctl signal extra > /dev/null 2>&1; [ $? -eq 2 ] || bad "a stray argument does not exit 2"
3gctl --bogus keys > /dev/null 2>&1; [ $? -eq 2 ] || bad "an unknown option does not exit 2"
[ $failed -eq 0 ] && echo "3gctl checks passed"
exit $failed
