#!/usr/bin/env bash
# Inside 3gsim (skylink-23, the PIN over the diagnostic port): while the
# open unloads the drivers and writes the check's status to /tmp/driver,
# a loop re-plants a link to a file of root's there, and a FIFO at the
# shared port's lock whenever it is free. The open must end as it ends
# without them (KEY_3G_STATE 1), root's file must not change, no open may
# block (the whole run is bounded), and nothing of the loop's is followed.
set -u
victim=$(mktemp)
printf "root's own file\n" > "$victim"
chmod 600 "$victim"
count=$(mktemp)
stop=$(mktemp)
trap 'rm -f "$victim" "$count" "$stop"' EXIT
tmp=$LIB3G_ROOT/tmp
(
  n=0
  while [ -e "$stop" ] && [ $n -lt 200000 ]; do
    ln -sfn "$victim" "$tmp/driver" 2>/dev/null && n=$((n + 1))
    mkfifo "$tmp/atcmd_lock" 2>/dev/null && n=$((n + 1))
  done
  echo $n > "$count"
) &
planter=$!
timeout 200 3gctl open > /dev/null 2>&1
rc=$?
rm -f "$stop"
wait $planter
status=0
[ $rc -eq 0 ] || { echo "FAIL: 3gctl open exited $rc under the race"; status=1; }
state=$(varstore get KEY_3G_STATE 2>/dev/null)
case $state in *1*) ;; *) echo "FAIL: KEY_3G_STATE is '$state', not 1"; status=1 ;; esac
if [ "$(cat "$victim")" != "root's own file" ]; then
  echo "FAIL: root's file changed: $(cat "$victim")"
  status=1
fi
[ "$(stat -c %a "$victim")" = 600 ] || { echo "FAIL: root's file's mode changed"; status=1; }
echo "[figures] driver race: $(cat "$count") plants during one open, none followed"
# What the loop planted last is its own; nothing of the library's is left.
rm -f "$tmp/driver" "$tmp/atcmd_lock"
left=$(ls -A "$tmp" | grep -c '^\.' || true)
[ "$left" -eq 0 ] || { echo "FAIL: left in /tmp: $(ls -A "$tmp")"; status=1; }
[ $status -eq 0 ] && echo "security race checks passed"
exit $status
