#!/usr/bin/env bash
# Seeded faults of one kind on the real PPP link of the simulated E1550,
# in PPP VMs side by side (scripts/ppp-vm.sh): each VM plugs, opens and
# dials the stick, then sets, holds and clears its share of the faults
# through 3gsim's control FIFO and measures the time from each clear to
# the link up again (KEY_LINK_STATE 2 and a ping across ppp0). Prints the
# median, 99th percentile and worst of those times, and how many faults
# were given up on or not back within the limit.
#   scripts/ppp-faults.sh KIND COUNT [--arg ARG] [--seed S] [--vms K]
#                         [--limit SECONDS] [--hold SECONDS] [--up SECONDS]
#                         [--drop] [--build DIR]
# KIND and ARG as 3gsim's control FIFO takes them ("fault dial-refused
# ERROR"); each fault is held a seeded 0.5 s to --hold MAX (10) seconds,
# or MIN to MAX with --hold MIN-MAX, then cleared;
# the link stays up --up (65) to --up + 3 seconds before the next (the
# keeper counts a link up for less than a minute as a failed one, and
# its pauses grow); --drop also hangs up the call as each fault starts
# (a refused dial or a lost registration shows only at the next dial).
# The VMs' consoles are in build/ppp-vm/faults/KIND-N.log (one run of a
# kind at a time; runs of different kinds go side by side). Exit status 0
# when every fault was run and each link came back, 1 when not (a fault
# given up on counts: for a SIM pulled that is the right outcome, and the
# summary says it).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || { sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
kind=$1 count=$2
shift 2
arg= seed=1 vms=1 limit=60 hold=10 up=65 drop=0 build=$here/build/release
while [ $# -gt 0 ]; do
  case $1 in
    --arg) arg=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --vms) vms=$2; shift 2 ;;
    --limit) limit=$2; shift 2 ;;
    --hold) hold=$2; shift 2 ;;
    --up) up=$2; shift 2 ;;
    --drop) drop=1; shift ;;
    --build) build=$2; shift 2 ;;
    *) echo "ppp-faults: unknown option '$1'" >&2; exit 2 ;;
  esac
done
for n in "$count" "$seed" "$vms" "$limit" "${hold#*-}" "${hold%-*}" "$up"; do
  case $n in '' | *[!0-9]*) echo "ppp-faults: '$n' is no whole number" >&2; exit 2 ;; esac
done
[ "$vms" -ge 1 ] && [ "$count" -ge "$vms" ] || { echo "ppp-faults: fewer faults than VMs" >&2; exit 2; }
case $kind in '' | *[!a-z-]*) echo "ppp-faults: bad fault kind '$kind'" >&2; exit 2 ;; esac
vm=$here/scripts/ppp-vm.sh
# Made and installed once; the VMs then share it.
"$vm" prepare "$build"
out=$here/build/ppp-vm/faults
mkdir -p "$out"
# The run's name: the kind, and its argument in letters and digits
# ("dial-refused-CME-ERROR-30"), so that runs of one kind with other
# arguments go side by side.
name=$kind
[ -z "$arg" ] || name=$kind-$(printf '%s' "$arg" | tr -c 'A-Za-z0-9' '-' | tr -s '-' | sed 's/^-//; s/-$//')
# One run of a kind at a time owns its logs; an earlier run's are gone.
exec 9>>"$out/$name.lock"
flock -n 9 || { echo "ppp-faults: a run of $name faults is going on" >&2; exit 2; }
rm -f "$out/$name"-[0-9]*.log
pids=()
for ((i = 0; i < vms; i++)); do
  share=$((count / vms + (i < count % vms ? 1 : 0)))
  # Each fault: its hold, the limit and a few seconds of pause and ping.
  budget=$((120 + share * (${hold#*-} + limit + up + 5)))
  LIB3G_VM_BUILT=1 "$vm" run --build "$build" --timeout "$budget" \
    --add "$here/tests/ppp/e1550-ppp.profile" --add "$here/tests/ppp/e1550-ppp.sh" \
    --add "$here/tests/ppp/link_checks.sh" --add "$here/tests/ppp/fault_run.sh" -- \
    3gsim run /add/e1550-ppp.profile --timeout "$budget" -- \
    sh /add/fault_run.sh "$kind" "$share" $((seed + i)) "$arg" "$limit" "$hold" "$up" "$drop" \
    >"$out/$name-$i.log" 2>&1 &
  pids+=($!)
done
status=0
for ((i = 0; i < vms; i++)); do
  wait "${pids[$i]}" || { status=1; echo "ppp-faults: VM $i ended with an error (see $out/$name-$i.log)" >&2; }
done
cat "$out/$name"-[0-9]*.log | awk -v kind="$name" -v want="$count" -v limit="$limit" '
  /^fault [0-9]+ / && /: back / { for (i = 1; i <= NF; i++) if ($i == "back") t[n++] = $(i + 1) }
  /^fault [0-9]+ / && /: given up as it must .*, back / { must++; for (i = 1; i <= NF; i++) if ($i == "back") t[n++] = $(i + 1) }
  /^fault [0-9]+ / && /: given up as it must .*, not back / { lost++ }
  /^fault [0-9]+ / && /: given up \(/ { given++ }
  /^fault [0-9]+ .*: not given up while/ { wrong++ }
  /^fault [0-9]+ / && /: not back / { lost++ }
  END {
    done = n + given + lost
    # Sorted by insertion: the counts are small.
    for (i = 1; i < n; i++) { v = t[i]; for (j = i - 1; j >= 0 && t[j] > v; j--) t[j + 1] = t[j]; t[j + 1] = v }
    if (n > 0) {
      p99 = int(0.99 * n + 0.999999) - 1; if (p99 < 0) p99 = 0
      printf "%s: %d faults of %d run; back in %d: median %.2f s, p99 %.2f s, worst %.2f s\n",
        kind, done, want, n, (n % 2 ? t[int(n / 2)] : (t[n / 2 - 1] + t[n / 2]) / 2), t[p99], t[n - 1]
    } else {
      printf "%s: %d faults of %d run; none back\n", kind, done, want
    }
    printf "%s: given up %d, not back within %d s %d\n", kind, given + 0, limit, lost + 0
    if (must + wrong > 0) printf "%s: given up at once as it must %d, not given up while the SIM was out %d\n", kind, must + 0, wrong + 0
    if (done != want || given + lost + wrong > 0) exit 1
  }' || status=1
exit $status
