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
#   3gsim_run.sh 3GSIM arguments              bad arguments and profiles: what is said, exit 2
#   3gsim_run.sh 3GSIM cut-short              --check never passes a command it had to end
#   3gsim_run.sh 3GSIM commands               the commands a modem is sent, and the default's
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
    # A firmware tool the command started in the background and that ends
    # soon after it (as "hotplug unload &" does) still has its run recorded.
    "$sim" run umts-ready -- sh -c '(sleep 0.3; hotplug unload) &' |
      grep -q 'tool .*\$ hotplug unload$' || fail "the late tool run was not recorded"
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
  arguments)
    # Each mistake exits 2 with one line that names it and a hint to --help.
    refused() {
      want=$1; shift
      err=$("$sim" "$@" 2>&1 >/dev/null)
      rc=$?
      [ $rc -eq 2 ] || fail "3gsim $* exited $rc, not 2: $err"
      case $err in *"$want"*) ;; *) fail "3gsim $* does not say '$want': $err" ;; esac
    }
    refused "unknown option '--bogus' for run" run umts-ready --bogus
    refused "Try '3gsim --help'" run umts-ready --bogus
    [ "$(printf '%s\n' "$err" | wc -l)" -eq 2 ] || fail "an unknown option prints more than its two lines: $err"
    refused "--timeout takes a whole number of seconds (0: no limit), not 'abc'" run umts-ready --timeout abc
    refused "--timeout takes a whole number of seconds (0: no limit), not '-5'" run umts-ready --timeout=-5
    refused "--timeout takes a number of seconds" run umts-ready --timeout
    refused "unknown option '--timeout'" --timeout abc
    refused "list takes no arguments, not 'extra'" list extra
    refused "unexpected argument 'umts-pin'" run umts-ready umts-pin
    refused "unknown command 'frobnicate'" frobnicate
    refused "no profile 'no-such-modem': not a file here" run no-such-modem
    refused "check takes one or more profiles" check
    out=$("$sim" --help 2>/dev/null) || fail "3gsim --help exited $?"
    case $out in *"default 600"*"LIB3G_3GSIM_PROFILES"*) ;; *) fail "--help: $out" ;; esac
    "$sim" --version | grep -q '^3gsim (lib_3g) [0-9]' || fail "no 3gsim --version"
    # Profile faults, with file:line, and the recording's own reason.
    cd "$tmp" || fail "no $tmp"
    printf 'port ttyUSB0\nstate Sim=pin\non AT+CPIN? when sim=pin reply OK\n' > case.profile
    refused "case.profile:3: no variable 'sim': did you mean 'Sim' (line 2)?" check case.profile
    printf 'port ttyUSB0\nexpect KEY_NO_SUCH 1\n' > key.profile
    refused "key.profile:2: unknown key 'KEY_NO_SUCH'" run key.profile
    printf 'port ttyUSB0\nport ttyUSB2 replay gone.script\n' > gone.profile
    refused "gone.profile:2: cannot read the recording ./gone.script: No such file or directory" \
      run gone.profile
    # A sandbox root the library would refuse, or cannot be made.
    TMPDIR="$tmp/with space" refused "would not be taken by the library as LIB3G_ROOT" run umts-ready -- true
    TMPDIR="$tmp/none" refused "cannot make the sandbox root in $tmp/none: No such file or directory" \
      run umts-ready -- true
    # A profile named as a file in the current directory, without a slash.
    printf 'port ttyUSB0 as /dev/modem\nrun true\nexpect exit 0\n' > plain.profile
    "$sim" check plain.profile > /dev/null || fail "3gsim check plain.profile"
    "$sim" run plain.profile --check > /dev/null || fail "3gsim run plain.profile --check"
    rm -f case.profile key.profile gone.profile plain.profile
    cd / || exit 1
    nothing_left
    ;;
  cut-short)
    printf 'port ttyUSB0 as /dev/modem\nrun sleep 30\n' > "$tmp/p.profile"
    out=$("$sim" run "$tmp/p.profile" --check --timeout 1)
    rc=$?
    [ $rc -eq 1 ] || fail "--check passed a command ended by the timeout ($rc): $out"
    case $out in
      *"sleep 30 ran past the timeout of 1 s and was ended"*"outcome NOT reached: sleep 30 did not end by itself"*) ;;
      *) fail "no word of the timeout: $out" ;;
    esac
    out=$("$sim" run "$tmp/p.profile" --check -- sh -c 'kill -KILL $$')
    rc=$?
    [ $rc -eq 1 ] || fail "--check passed a command killed by a signal ($rc): $out"
    case $out in
      *"was killed by signal 9 (Killed)"*"outcome NOT reached"*) ;;
      *) fail "no word of the signal: $out" ;;
    esac
    rm -f "$tmp/p.profile"
    nothing_left
    ;;
  commands)
    # One rule for the signal; the rest of the status queries go to the
    # default, and both listings say so.
    printf 'port ttyUSB0 as /dev/modem\nport ttyUSB2 as /dev/modem2\n\non AT+CSQ reply +CSQ: 17,99 | OK\n' \
      > "$tmp/p.profile"
    out=$("$sim" commands "$tmp/p.profile" -- 3gctl signal) || true
    printf '%s\n' "$out" | grep -Eq '^ +/dev/ttyUSB2 +[0-9]+ +line 4 +AT\+CSQ$' ||
      fail "no AT+CSQ answered by line 4: $out"
    out=$("$sim" commands "$tmp/p.profile" -- 3gctl operator) || true
    printf '%s\n' "$out" | grep -Eq '^ +/dev/ttyUSB2 +1 +default \(ERROR\) +AT\+COPS\?$' ||
      fail "no AT+COPS? answered by the default: $out"
    case $out in *"== transcript"*) fail "commands printed the transcript" ;; esac
    out=$("$sim" run "$tmp/p.profile" -- 3gctl signal)
    printf '%s\n' "$out" | grep -q '< +CSQ: 17,99 | OK$' || fail "the rule's answer: $out"
    printf '%s\n' "$out" | grep -q '< ERROR   (default rule)$' && fail "a rule's answer marked default: $out"
    out=$("$sim" run "$tmp/p.profile" -- 3gctl operator)
    printf '%s\n' "$out" | grep -q '< ERROR   (default rule)$' || fail "no default answer marked: $out"
    rm -f "$tmp/p.profile"
    nothing_left
    ;;
  *)
    fail "unknown check $what"
    ;;
esac
rmdir "$tmp"
echo "ok: $what $*"
