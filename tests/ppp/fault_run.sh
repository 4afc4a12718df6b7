#!/bin/sh
# Seeded faults of one kind on a real PPP link, inside 3gsim in the PPP VM
# (the command of "3gsim run e1550-ppp.profile -- sh fault_run.sh ...").
# The stick (plugged as the run starts) is opened and dialled; once the
# link is up, each fault is set through 3gsim's control FIFO, held for a
# seeded time, and cleared, and the time from the clear to the link up
# again (the keeper's
# KEY_LINK_STATE 2 with ppp0, the route and the DNS, and a ping across
# ppp0) is measured, at most LIMIT seconds. One line a fault:
#   fault N KIND held H s: back S s after the clear
#   fault N KIND held H s: given up (REASON) S s after the clear
#   fault N KIND held H s: not back within LIMIT s
#   fault_run.sh KIND COUNT SEED [ARG] [LIMIT (60)] [HOLD: MAX or MIN-MAX (10)]
#                [UP (5)] [DROP (0)]
# The link stays up UP to UP + 3 seconds (seeded) before the next fault;
# with DROP 1 the network also hangs up the call as the fault starts (a
# refused dial or a lost registration only shows at the next dial).
r=$LIB3G_ROOT
. "$(dirname "$0")/link_checks.sh"
kind=$1 count=$2 seed=$3 arg=${4:-} limit=${5:-60} hold=${6:-10} up=${7:-5} drop=${8:-0}
# HOLD is the longest hold, or the shortest and the longest as MIN-MAX.
case $hold in *-*) hold_min=${hold%-*} hold_max=${hold#*-} ;; *) hold_min=0.5 hold_max=$hold ;; esac
control=$r/3gsim/control
tell() {
  # 3gsim keeps the FIFO open for reading; a writer never waits long.
  timeout 5 sh -c 'printf "%s\n" "$1" > "$2"' _ "$1" "$control" ||
    fail "3gsim's control FIFO took no \"$1\""
}
t0=$(now)
plugged
3gctl open >/dev/null 2>&1 || fail "3gctl open exited $?"
real_pppd
3g-action start || fail "3g-action start exited $?"
link_up 600 && ping_across || fail "the link did not come up"
echo "plug to ping: $(since "$t0") s"
[ -p "$control" ] || fail "no control FIFO $control"
# The schedule: each fault's hold (between the shortest and the longest) and the pause
# after the link is back, from the seed alone.
awk -v seed="$seed" -v n="$count" -v lo="$hold_min" -v hi="$hold_max" -v up="$up" 'BEGIN {
  srand(seed)
  for (i = 1; i <= n; i++) printf "%d %.1f %.1f\n", i, lo + rand() * (hi - lo), up + rand() * 3
}' > /tmp/schedule.$$
while read -r n hold pause; do
  started=$(now)
  if [ -n "$arg" ]; then tell "fault $kind $arg"; else tell "fault $kind"; fi
  [ "$drop" = 1 ] && tell "fault hangup"
  if [ "$kind" = sim-pulled ]; then
    # The keeper must give up at once while the SIM is out.
    within 600 sh -c '[ "$(varstore get KEY_LINK_STATE 2>/dev/null)" = 4 ]' ||
      echo "fault $n $kind: not given up while the SIM was out"
    gave=$(since "$started")
  fi
  sleep "$hold"
  tell "clear $kind"
  cleared=$(now)
  await_back "$limit" "$cleared"
  if [ "$kind" = sim-pulled ] && [ "$reason" = no-sim ]; then
    # Retrying cannot bring a pulled SIM back: the keeper gives up and
    # the connection manager starts the link again once the SIM is in.
    restart=$(now)
    3g-action stop >/dev/null 2>&1
    3g-action start -w 0 >/dev/null 2>&1
    if link_up $((limit * 10)) && ping_across; then
      what="given up as it must (no-sim), back $(since "$restart") s after the restart"
    else
      what="given up as it must (no-sim), not back within $limit s of the restart"
    fi
  fi
  [ "$kind" = sim-pulled ] && what="$what (given up $gave s after the SIM went)"
  echo "fault $n $kind held $hold s: $what"
  case $what in "given up ("*) break ;; esac
  sleep "$pause"
done < /tmp/schedule.$$
rm -f /tmp/schedule.$$
3g-action stop || fail "3g-action stop exited $?"
within 100 link_gone || fail "after the stop: $(ps | grep -v " \[")"
echo "faults done: $kind"
