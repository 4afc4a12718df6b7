#!/bin/sh
# An installed 3gsim starts from its prefix and uses only what was
# installed with it: the profiles under share/lib_3g/profiles and the
# 3gctl and varstore beside it, never the build or source tree.
#   3gsim_installed.sh CMAKE BUILD_DIR SOURCE_DIR
set -u
cmake=$1
build=$(cd "$2" && pwd)
source=$(cd "$3" && pwd)
tmp=$(mktemp -d /tmp/sim3g-install-XXXXXX)
prefix=$tmp/prefix
trap 'rm -rf "$tmp"' EXIT
failed=0
bad() { echo "FAIL: $*"; failed=1; }

"$cmake" --install "$build" --prefix "$prefix" > /dev/null || { echo "FAIL: install"; exit 1; }
sim=$prefix/bin/3gsim
# A plain environment: nothing of the build on PATH.
run() { env -i PATH=/usr/bin:/bin TMPDIR="$tmp" HOME="$tmp" "$@"; }

out=$(run "$sim" list 2>&1) || bad "the installed 3gsim list exited $?: $out"
printf '%s\n' "$out" | grep -q '^umts-ready ' || bad "no umts-ready in the installed list: $out"

out=$(run "$sim" --help)
case $out in
  *"$prefix/share/lib_3g/profiles."*) ;;
  *) bad "the installed 3gsim does not name its installed profiles: $out" ;;
esac

# The commands a run finds are the installed ones.
out=$(run "$sim" run umts-ready -- sh -c 'command -v 3gctl; command -v varstore; echo "PATH=$PATH"' 2>&1)
printf '%s\n' "$out" | grep -qx "$prefix/bin/3gctl" || bad "3gctl is not the installed one: $out"
printf '%s\n' "$out" | grep -qx "$prefix/bin/varstore" || bad "varstore is not the installed one: $out"
case $(printf '%s\n' "$out" | grep '^PATH=') in
  *"$build"* | *"$source"*) bad "the sandbox's PATH holds the build or source tree: $out" ;;
esac

# The firmware's programs the sandbox runs are the installed ones too.
out=$(run "$sim" run umts-ready -- sh -c 'tail -n 1 "$LIB3G_ROOT/3gsim/bin/auto_apn"; tail -n 1 "$LIB3G_ROOT/3gsim/bin/get_3g_status"' 2>&1)
printf '%s\n' "$out" | grep -qx "exec '$prefix/bin/auto_apn' \"\$@\"" || bad "auto_apn is not the installed one: $out"
printf '%s\n' "$out" | grep -qx "exec '$prefix/bin/get_3g_status' \"\$@\"" || bad "get_3g_status is not the installed one: $out"
# The programs' syslog lines reach the transcript through the installed
# syslog library.
out=$(run "$sim" run umts-ready -- auto_apn 2>&1)
printf '%s\n' "$out" | grep -Eq '^ +[0-9.]+  syslog\.info +% auto_apn: APN ' ||
  bad "no syslog line of auto_apn from the installed 3gsim: $out"
# A profile of the user's own, in a directory of LIB3G_3GSIM_PROFILES: it
# joins the shipped list, and runs to its outcome with the installed 3gctl.
mkdir "$tmp/mine"
cat > "$tmp/mine/signal-only.profile" << 'END'
about   a stick that tells its signal
usb     12d1 1001
port    ttyUSB0 as /dev/modem
port    ttyUSB2 as /dev/modem2
on AT+CSQ reply +CSQ: 17,99 | OK
run     3gctl signal
expect  exit 0
expect  at /dev/modem2 AT+CSQ
END
out=$(run LIB3G_3GSIM_PROFILES="$tmp/mine" "$sim" list 2>&1)
printf '%s\n' "$out" | grep -q '^signal-only ' || bad "LIB3G_3GSIM_PROFILES is not listed: $out"
printf '%s\n' "$out" | grep -q '^umts-ready ' || bad "LIB3G_3GSIM_PROFILES hides the shipped list: $out"
out=$(run LIB3G_3GSIM_PROFILES="$tmp/mine" "$sim" run signal-only --check 2>&1) || bad "signal-only did not reach its outcome: $out"

# With a shipped profile gone from the install, nothing else stands in.
rm "$prefix/share/lib_3g/profiles/umts-pin.profile"
out=$(run "$sim" check umts-pin 2>&1)
rc=$?
[ $rc -eq 2 ] || bad "a profile missing from the install was found elsewhere ($rc): $out"

[ -z "$(ls -A "$tmp" | grep -v '^prefix$\|^mine$')" ] || bad "left in $tmp: $(ls -A "$tmp")"
[ $failed -eq 0 ] && echo "installed 3gsim checks passed"
exit $failed
