#!/bin/sh
# The soak on a real PPP link, inside 3gsim in the PPP VM (the command of
# "3gsim run e1550-ppp.profile -- sh soak_run.sh MINUTES SEED"): the stick
# is plugged, opened and dialled, then for MINUTES a seeded random fault
# at a time, of every kind the link keeper must recover from by itself:
# the network's hangup, LCP silence, refused dials (ERROR, NO CARRIER, no
# network service, subscription not allowed), registration lost, the AT
# ports silent, the stick pulled and back under other numbers. Each is
# held a seeded time, cleared, and the link must be back (the keeper's
# KEY_LINK_STATE 2 with ppp0, the route and the DNS, and a ping across)
# within LIMIT seconds; the link then stays up a seeded 20 to 80 s.
# A sampler counts the seconds the link is not ready. At the start and
# the end the keeper's, the status monitor's and 3gsim's open descriptors
# and resident memory are printed. One line a fault, as fault_run.sh's,
# and a summary:
#   soak: N faults in M min: back B (median S s, p99 S s, worst S s), given up G, not back L
#   soak: offline T s of D s
#   soak: PROCESS fds A -> B, VmRSS A -> B kB
#   soak_run.sh MINUTES SEED [LIMIT (120)]
r=$LIB3G_ROOT
. "$(dirname "$0")/link_checks.sh"
minutes=$1 seed=$2 limit=${3:-120}
control=$r/3gsim/control
tell() {
  timeout 5 sh -c 'printf "%s\n" "$1" > "$2"' _ "$1" "$control" ||
    fail "3gsim's control FIFO took no \"$1\""
}
# fds and VmRSS of a process, "FDS RSS".
usage_of() {
  [ -n "$1" ] && [ -d "/proc/$1" ] || { echo "- -"; return; }
  echo "$(ls "/proc/$1/fd" 2>/dev/null | wc -l) $(sed -n 's/^VmRSS:[^0-9]*\([0-9]*\).*/\1/p' "/proc/$1/status")"
}
sample() {
  keeper=$(cat "$r/var/run/3g-action.pid" 2>/dev/null)
  monitor=$(cat "$r/var/run/get_3g_status.pid" 2>/dev/null)
  echo "keeper $keeper $(usage_of "$keeper")"
  echo "monitor $monitor $(usage_of "$monitor")"
  echo "3gsim $PPID $(usage_of "$PPID")"
}

plug
3gctl open >/dev/null 2>&1 || fail "3gctl open exited $?"
real_pppd
3g-action start || fail "3g-action start exited $?"
link_up 600 && ping_across || fail "the link did not come up"
sample > /tmp/usage.start
# The sampler: one line a second, "up" or "down".
(
  while :; do
    if link_ready; then echo up; else echo down; fi
    sleep 1
  done
) > /tmp/soak.samples 2>/dev/null &
sampler=$!
t0=$(now)
end=$(awk -v t="$t0" -v m="$minutes" 'BEGIN { printf "%d", t + m * 60 }')
faults=0
# The faults: kind, its argument, whether the call is hung up as it starts
# (a refused dial shows only at the next dial), and its hold, MIN-MAX s.
cat > /tmp/kinds <<'EOF'
hangup|-|0|0-0
lcp-silent|-|0|35-50
dial-refused|ERROR|1|2-20
dial-refused|NO CARRIER|1|2-20
dial-refused|+CME ERROR: 30|1|2-20
dial-refused|+CME ERROR: 33|1|2-20
reg-lost|-|0|2-20
at-silent|-|1|2-20
unplug|-|0|2-10
EOF
kinds=$(wc -l < /tmp/kinds)
rand_state=$seed
# The next seeded number in [0, 1) into $x, from awk's generator seeded by
# the state (kept in this shell, not in a command substitution's).
next_x() {
  set -- $(awk -v s="$rand_state" 'BEGIN { srand(s); printf "%.6f %d", rand(), int(rand() * 2147483646) + 1 }')
  x=$1 rand_state=$2
}
while [ "$(awk -v t="$(now)" -v e="$end" 'BEGIN { print (t < e) }')" = 1 ]; do
  faults=$((faults + 1))
  next_x
  pick=$(awk -v x="$x" -v k="$kinds" 'BEGIN { printf "%d", int(x * k) + 1 }')
  IFS='|' read -r kind arg drop hold <<EOF
$(sed -n "${pick}p" /tmp/kinds)
EOF
  next_x
  hold=$(awk -v x="$x" -v lo="${hold%-*}" -v hi="${hold#*-}" 'BEGIN { printf "%.1f", lo + x * (hi - lo) }')
  next_x
  pause=$(awk -v x="$x" 'BEGIN { printf "%.1f", 20 + x * 60 }')
  if [ "$arg" = - ]; then tell "fault $kind"; else tell "fault $kind $arg"; fi
  [ "$drop" = 1 ] && tell "fault hangup"
  sleep "$hold"
  tell "clear $kind"
  cleared=$(now)
  await_back "$limit" "$cleared"
  [ "$arg" = - ] && shown=$kind || shown="$kind $arg"
  echo "fault $faults $shown held $hold s: $what"
  case $what in "given up ("*) break ;; esac
  # The long-lived processes' descriptors and memory, every tenth fault.
  [ $((faults % 10)) -eq 0 ] && sample | sed "s/^/usage at fault $faults: /"
  sleep "$pause"
done
kill "$sampler" 2>/dev/null
wait "$sampler" 2>/dev/null
sample > /tmp/usage.end
duration=$(since "$t0")
echo "soak: offline $(grep -c '^down' /tmp/soak.samples) s of $(wc -l < /tmp/soak.samples) s sampled ($duration s)"
paste -d' ' /tmp/usage.start /tmp/usage.end |
  awk '{ printf "soak: %s (pid %s, %s at the end) fds %s -> %s, VmRSS %s -> %s kB\n", $1, $2, $6, $3, $7, $4, $8 }'
3g-action stop || fail "3g-action stop exited $?"
within 100 link_gone || fail "after the stop: $(ps | grep -v " \[")"
echo "soak done: $faults faults in $minutes min"
