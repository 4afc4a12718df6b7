#!/usr/bin/env bash
# Runs 3gsim in a private temporary directory and checks that it left
# nothing behind: no file in that directory and no process that still
# carries a sandbox root from it.
#
#   3gsim_run.sh 3GSIM profile NAME           the modem profile reaches its outcome
#   3gsim_run.sh 3GSIM leftovers              background processes are ended
#   3gsim_run.sh 3GSIM keep                   --keep leaves the sandbox
#   3gsim_run.sh 3GSIM interrupt              SIGTERM still cleans up
#   3gsim_run.sh 3GSIM secret NAME PIN        the transcript never shows PIN
#   3gsim_run.sh 3GSIM replay-mismatch        a write off the recording silences it
set -u
sim=$1; shift
what=$1; shift
tmp=$(mktemp -d /tmp/sim3g-e2e-XXXXXX)
export TMPDIR=$tmp
fail() { echo "FAIL: $*"; rm -rf "$tmp"; exit 1; }

# Processes whose environment names a root under $tmp.
stragglers() {
  local p
  for p in /proc/[0-9]*; do
    { tr '\0' '\n' < "$p/environ"; } 2>/dev/null | grep -q "^LIB3G_ROOT=$tmp/" &&
      echo "${p#/proc/} $(tr '\0' ' ' < "$p/cmdline" 2>/dev/null)"
  done
}

nothing_left() {
  local left
  left=$(stragglers)
  [ -z "$left" ] || fail "processes left behind: $left"
  [ -z "$(ls -A "$tmp")" ] || fail "files left behind: $(ls -A "$tmp")"
}

case $what in
  profile)
    "$sim" run "$1" --check || fail "profile $1 did not reach its outcome"
    nothing_left
    ;;
  secret)
    # The PIN as typed and as the diagnostic frames carry it (hex digits).
    hex=$(printf '%s' "$2" | od -An -tx1 | tr -d ' \n')
    out=$("$sim" run "$1" --check 2>&1) || fail "profile $1 did not reach its outcome"
    case $out in
      *"$2"* | *"$hex"*) fail "the transcript of $1 shows the PIN" ;;
    esac
    case $out in
      *'****'*) ;;
      *) fail "the transcript of $1 shows no masked PIN at all" ;;
    esac
    nothing_left
    ;;
  replay-mismatch)
    # The recording expects "AT+CSQ"; "ATI" puts the port out of step.
    out=$("$sim" run e1550-replay -- 3gctl at /dev/modem2 ATI 2>&1)
    rc=$?
    [ $rc -eq 4 ] || fail "3gctl at did not report a silent modem ($rc): $out"
    case $out in
      *"out of step with the recording: expected AT+CSQ^M, got ATI^M"*) ;;
      *) fail "no out-of-step note: $out" ;;
    esac
    nothing_left
    ;;
  leftovers)
    # Children that outlive the command, one of them in a session of its
    # own, as a firmware tool started with '&' would.
    "$sim" run umts-ready -- sh -c 'sleep 300 & setsid sleep 300 & (sleep 300 &) ;
        setsid sh -c "sleep 300 & wait" & echo started' |
      grep -q '^started$' || fail "the command did not run"
    nothing_left
    ;;
  keep)
    out=$("$sim" run umts-ready --keep -- true) || fail "3gsim failed: $out"
    root=$(printf '%s\n' "$out" | sed -n 's/^== sandbox kept: //p')
    [ -n "$root" ] && [ -d "$root" ] || fail "no sandbox kept: $out"
    [ -L "$root/dev/modem" ] && [ -L "$root/dev/modem2" ] || fail "no port links in $root"
    [ "$(readlink "$root/var/dev/modem2")" = ".//ttyUSB2" ] || fail "/var/dev/modem2 not linked"
    grep -qx '1 12d1 1001' "$root/var/usbserial" || fail "no /var/usbserial"
    grep -q 'Vendor=12d1 ProdID=1001' "$root/proc/bus/usb/devices" || fail "no USB list"
    [ -x "$root/3gsim/bin/auto_apn" ] || fail "no tool stand-ins"
    [ -f "$root/var/varstore/801e1400" ] || fail "no USB ID in the store"
    [ -z "$(stragglers)" ] || fail "processes left behind with --keep"
    rm -rf "$root"
    nothing_left
    ;;
  interrupt)
    "$sim" run umts-ready -- sleep 300 > "$tmp.out" 2>&1 &
    pid=$!
    for _ in $(seq 50); do [ -n "$(stragglers)" ] && break; sleep 0.1; done
    [ -n "$(stragglers)" ] || { rm -f "$tmp.out"; fail "the command never started"; }
    kill -TERM "$pid"
    wait "$pid"
    rc=$?
    rm -f "$tmp.out"
    [ "$rc" -ne 0 ] || fail "an interrupted run reported success"
    nothing_left
    ;;
  *)
    fail "unknown check $what"
    ;;
esac
rmdir "$tmp"
echo "ok: $what $*"
