#!/usr/bin/env bash
# The soak on the real PPP link: one PPP VM (scripts/ppp-vm.sh) runs the
# simulated E1550 for MINUTES under seeded random faults of every kind
# the link keeper recovers from (tests/ppp/soak_run.sh), and prints the
# faults, the recoveries (median, 99th percentile, worst), the time
# offline, and the descriptors and memory of the long-lived processes at
# the start and the end. The console is in build/ppp-vm/soak.log.
#   scripts/ppp-soak.sh MINUTES [SEED (1)] [--build DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
minutes=$1 seed=${2:-1} build=$here/build/release
[ "${3:-}" = --build ] && build=$4
for n in "$minutes" "$seed"; do
  case $n in '' | *[!0-9]*) echo "ppp-soak: '$n' is no whole number" >&2; exit 2 ;; esac
done
vm=$here/scripts/ppp-vm.sh
"$vm" prepare "$build"
log=$here/build/ppp-vm/soak.log
budget=$((minutes * 60 + 900))
status=0
"$vm" run --build "$build" --timeout "$budget" \
  --add "$here/tests/ppp/e1550-ppp.profile" --add "$here/tests/ppp/e1550-ppp.sh" \
  --add "$here/tests/ppp/link_checks.sh" --add "$here/tests/ppp/soak_run.sh" -- \
  3gsim run /add/e1550-ppp.profile --timeout "$budget" -- \
  sh /add/soak_run.sh "$minutes" "$seed" >"$log" 2>&1 || status=1
grep '^soak' "$log" || true
awk -v minutes="$minutes" '
  /^fault [0-9]+ / && /: back / { for (i = 1; i <= NF; i++) if ($i == "back") t[n++] = $(i + 1) }
  /^fault [0-9]+ / && /: given up / { given++ }
  /^fault [0-9]+ / && /: not back / { lost++ }
  END {
    for (i = 1; i < n; i++) { v = t[i]; for (j = i - 1; j >= 0 && t[j] > v; j--) t[j + 1] = t[j]; t[j + 1] = v }
    if (n == 0) { print "soak: no fault recovered"; exit 1 }
    p99 = int(0.99 * n + 0.999999) - 1; if (p99 < 0) p99 = 0
    printf "soak: %d faults in %d min: back %d (median %.2f s, p99 %.2f s, worst %.2f s), given up %d, not back %d\n",
      n + given + lost, minutes, n, (n % 2 ? t[int(n / 2)] : (t[n / 2 - 1] + t[n / 2]) / 2), t[p99], t[n - 1], given + 0, lost + 0
    if (given + lost > 0) exit 1
  }' "$log" || status=1
exit $status
