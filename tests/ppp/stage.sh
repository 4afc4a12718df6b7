#!/usr/bin/env bash
# The ppp stage of scripts/test.sh: real PPP links in the PPP VM
# (scripts/ppp-vm.sh), each check in a VM of its own:
#   1. two real pppds over a pty pair, the operator in its own network
#      namespace: address, default route, DNS, a ping across ppp0
#   2. plug to ping on the simulated E1550 (tests/ppp/e1550-ppp.profile):
#      udev's run of lib3g-hotplug, the open, auto_apn's APN, 3g-action
#      start, chat, the real pppd, IPCP, ppp0, resolv.conf, a ping across,
#      the time from plug to ping; 3g-action stop leaves nothing running
#   3. a few seeded faults on that link, two kinds side by side
#      (scripts/ppp-faults.sh), every one back within 60 s of its clear:
#      the network hangs up, and the network stops answering LCP for
#      longer than the keeper's echoes wait
#   tests/ppp/stage.sh [BUILD_DIR]
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/release}
vm=$here/scripts/ppp-vm.sh
t=$here/tests/ppp
failed=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
check() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  if "$@"; then
    echo "== $name: passed ($((SECONDS - start)) s)"
  else
    echo "== $name: FAILED ($((SECONDS - start)) s)"
    failed=1
    return 1
  fi
}
"$vm" prepare "$build" || exit 1
check "pppd pair" "$vm" run --build "$build" --timeout 60 --add "$t/pppd_pair.sh" -- sh /add/pppd_pair.sh
# The plug-to-ping run: a 3gsim whose modem cannot pass the call to the
# operator's pppd ("network pppd") fails it, never skips it.
adds=(--add "$t/e1550-ppp.profile" --add "$t/e1550-ppp.sh" --add "$t/link_checks.sh")
if ! out=$("$build/tools/3gsim/3gsim" check "$t/e1550-ppp.profile" 2>&1); then
  echo "== plug to ping: FAILED: this tree's 3gsim cannot read e1550-ppp.profile: $out"
  failed=1
elif check "plug to ping" "$vm" run --build "$build" --timeout 180 "${adds[@]}" -- \
  3gsim run /add/e1550-ppp.profile --check --timeout 150; then
  # Each kind in a VM of its own, side by side; their reports one after
  # the other.
  faults=$here/scripts/ppp-faults.sh
  check "faults: hangup" "$faults" hangup 3 --hold 2 --up 5 --build "$build" >"$tmp/hangup" 2>&1 &
  hangup=$!
  check "faults: lcp-silent" "$faults" lcp-silent 2 --hold 45-50 --up 5 --build "$build" >"$tmp/lcp" 2>&1 &
  lcp=$!
  wait "$hangup" || failed=1
  wait "$lcp" || failed=1
  cat "$tmp/hangup" "$tmp/lcp"
fi
exit $failed
