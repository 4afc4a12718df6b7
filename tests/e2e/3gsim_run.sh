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
#   3gsim_run.sh 3GSIM streams                stdout the command's, 3gsim's words on stderr, --quiet
#   3gsim_run.sh 3GSIM reap                   an ended detached daemon is no zombie
#   3gsim_run.sh 3GSIM pin-patterns           expect patterns meet the masked PIN command
#   3gsim_run.sh 3GSIM syslog                 the programs' syslog lines in the transcript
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
    "$sim" run umts-ready -- sh -c '(sleep 0.3; hotplug unload) &' 2>&1 |
      grep -q 'tool .*\$ hotplug unload$' || fail "the late tool run was not recorded"
    nothing_left
    ;;
  keep)
    out=$("$sim" run umts-ready --keep -- true 2>&1) || fail "3gsim failed: $out"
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
    "$sim" run plain.profile --check > /dev/null 2>&1 || fail "3gsim run plain.profile --check"
    # NAME alone finds NAME.profile here before a shipped one of that name.
    printf 'about mine here\nport ttyUSB0 as /dev/modem\nrun true\nexpect exit 0\n' > umts-ready.profile
    "$sim" run umts-ready --check 2>&1 | grep -q '^== 3gsim umts-ready: mine here$' ||
      fail "3gsim run umts-ready did not take ./umts-ready.profile"
    # The checker finds what would only fail at the run.
    printf 'port ttyUSB0 speed 12345\n' > speed.profile
    refused "speed.profile:1: speed takes a line speed" check speed.profile
    printf 'port ttyUSB0\nrun sh ./nope.sh\n' > nope.profile
    refused "nope.profile:2: run names ./nope.sh, but there is no file ./nope.sh" check nope
    printf 'port ttyUSB0\nstore KEY_PIN_COD 1234\n' > slip.profile
    refused "did you mean 'KEY_PIN_CODE'?" check slip
    rm -f umts-ready.profile speed.profile nope.profile slip.profile
    rm -f case.profile key.profile gone.profile plain.profile
    cd / || exit 1
    nothing_left
    ;;
  cut-short)
    printf 'port ttyUSB0 as /dev/modem\nrun sleep 30\n' > "$tmp/p.profile"
    out=$("$sim" run "$tmp/p.profile" --check --timeout 1 2>&1)
    rc=$?
    [ $rc -eq 1 ] || fail "--check passed a command ended by the timeout ($rc): $out"
    case $out in
      *"sleep 30 ran past the timeout of 1 s and was ended"*"outcome NOT reached: sleep 30 did not end by itself"*) ;;
      *) fail "no word of the timeout: $out" ;;
    esac
    out=$("$sim" run "$tmp/p.profile" --check -- sh -c 'kill -KILL $$' 2>&1)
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
    out=$("$sim" run "$tmp/p.profile" -- 3gctl signal 2>&1)
    printf '%s\n' "$out" | grep -q '< +CSQ: 17,99 | OK$' || fail "the rule's answer: $out"
    printf '%s\n' "$out" | grep -q '< ERROR   (default rule)$' && fail "a rule's answer marked default: $out"
    out=$("$sim" run "$tmp/p.profile" -- 3gctl operator 2>&1)
    printf '%s\n' "$out" | grep -q '< ERROR   (default rule)$' || fail "no default answer marked: $out"
    rm -f "$tmp/p.profile"
    nothing_left
    ;;
  streams)
    # Standard output is the command's alone: JSON pipes; 3gsim's own
    # words are on standard error, and --quiet leaves them out.
    out=$("$sim" run umts-ready -- 3gctl --json signal 2>"$tmp.err") || fail "3gsim run: $out"
    printf '%s\n' "$out" | python3 -m json.tool > /dev/null || fail "not JSON alone on stdout: $out"
    grep -q '^== transcript' "$tmp.err" || fail "no transcript on stderr: $(cat "$tmp.err")"
    out=$("$sim" run umts-ready --quiet -- sh -c 'echo out; echo err >&2' 2>"$tmp.err")
    [ "$out" = out ] && [ "$(cat "$tmp.err")" = err ] ||
      fail "--quiet: stdout '$out', stderr '$(cat "$tmp.err")'"
    # Quiet, a missed outcome is still said, and only that.
    printf 'port ttyUSB0 as /dev/modem\nrun true\nexpect exit 3\n' > "$tmp/p.profile"
    "$sim" run "$tmp/p.profile" --check --quiet > /dev/null 2>"$tmp.err" && fail "--check passed exit 0 for exit 3"
    [ "$(cat "$tmp.err")" = "$(printf '  FAILED expect exit 3\n== outcome NOT reached')" ] ||
      fail "--quiet --check said: $(cat "$tmp.err")"
    # commands keeps its standard output for its table.
    out=$("$sim" commands umts-ready -- sh -c 'echo from-the-command; 3gctl signal >/dev/null' 2>"$tmp.err")
    printf '%s\n' "$out" | head -n 2 | grep -q '^== AT commands sent' || fail "commands' stdout: $out"
    case $out in *from-the-command*) fail "the command's output in the table: $out" ;; esac
    grep -q from-the-command "$tmp.err" || fail "the command's output lost: $(cat "$tmp.err")"
    rm -f "$tmp.err" "$tmp/p.profile"
    nothing_left
    ;;
  reap)
    # A detached monitor that ends is reaped, not left a zombie: the
    # command's wait for it ends.
    out=$("$sim" run umts-ready --quiet --timeout 60 -- sh -c '
      get_3g_status -d || exit 10
      pid=$(cat "$LIB3G_ROOT/var/run/get_3g_status.pid") || exit 11
      kill "$pid"
      n=0
      while kill -0 "$pid" 2>/dev/null; do
        n=$((n + 1)); [ $n -lt 100 ] || { echo "still there: $(cat /proc/$pid/stat)"; exit 12; }
        sleep 0.1
      done
      echo gone')
    [ "$out" = gone ] || fail "the ended monitor stayed: $out"
    nothing_left
    ;;
  pin-patterns)
    # The transcript shows "AT+CPIN=****": a pattern of that form is met by
    # any PIN sent, and its "no" by none; the PIN itself still matches.
    cp "$(dirname "$0")/../../tools/3gsim/profiles/umts-pin.profile" "$tmp/p.profile" || fail "no umts-pin"
    printf 'expect at /dev/modem AT+CPIN=****\nexpect at * AT+CPIN="9472" times 1\nexpect no at * AT+CPIN=****\n' \
      >> "$tmp/p.profile"
    out=$("$sim" run "$tmp/p.profile" --check 2>&1)
    [ $? -eq 1 ] || fail "expect no at * AT+CPIN=**** passed a run that sent the PIN: $out"
    printf '%s\n' "$out" | grep -qx '  ok     expect at /dev/modem AT+CPIN=\*\*\*\*' || fail "the masked form not met: $out"
    printf '%s\n' "$out" | grep -qx '  ok     expect at \* AT+CPIN=\*\*\*\*' || fail "the PIN itself not met: $out"
    printf '%s\n' "$out" | grep -qx '  FAILED expect no at \* AT+CPIN=\*\*\*\*' || fail "no at met: $out"
    case $out in *9472*) fail "the PIN in the clear: $out" ;; esac
    rm -f "$tmp/p.profile"
    nothing_left
    ;;
  syslog)
    # The programs' syslog lines are in the transcript, by program and
    # level: the library's exchange log of 3gctl with KEY_AT_DEBUG_LOG 1,
    # the open's auto_apn and monitor; the PIN never in the clear.
    out=$("$sim" run umts-pin -- sh -c '
      3gctl set KEY_AT_DEBUG_LOG 1 > /dev/null
      3gctl open > /dev/null
      3g-action stop > /dev/null' 2>&1) || fail "the run failed: $out"
    for want in '^ *[0-9.]+  syslog\.info +% 3gctl: send_ATcmd \[AT\+CSQ\] and get result \[' \
                '^ *[0-9.]+  syslog\.info +% auto_apn: APN ' \
                '^ *[0-9.]+  syslog\.info +% get_3g_status: started' \
                '% 3gctl: send_ATcmd \[AT\+CPIN\?\] and get result \[ \| \+CPIN: SIM PIN \| OK'; do
      printf '%s\n' "$out" | grep -Eq "$want" || fail "no syslog line /$want/: $out"
    done
    case $out in *9472*) fail "the PIN in the clear: $out" ;; esac
    nothing_left
    ;;
  *)
    fail "unknown check $what"
    ;;
esac
rmdir "$tmp"
echo "ok: $what $*"
