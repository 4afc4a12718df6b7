#!/usr/bin/env bash
# The README's and the manual pages' command examples, run as written from
# an install under a prefix of one's own: every "$ 3gsim ..." line of the
# README and the EXAMPLES of 3gsim(1), the README's "$ 3gctl ..." lines on
# the simulated E1550 (they say to try them there), auto_apn's, and
# lib_3g(3)'s program, built against the prefix as its page says.
#   docs_examples.sh CMAKE BUILD_DIR SOURCE_DIR
set -u
cmake=$1
build=$2
source=$3
home=$(mktemp -d /tmp/l3g-docs-XXXXXX)
trap 'rm -rf "$home"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
# The pages' "~/l3g" is this scratch home's.
export HOME=$home TMPDIR=$home/tmp
mkdir -p "$TMPDIR" "$home/work"
"$cmake" --install "$build" --prefix "$home/l3g" > /dev/null || { echo "install failed"; exit 1; }
export PATH=$home/l3g/bin:$PATH
cd "$home/work" || exit 1
# The profiles the examples write themselves, from a shipped one.
cp "$source/tools/3gsim/profiles/umts-ready.profile" my-stick.profile
cp my-stick.profile my-modem.profile

# An example runs when it is not refused as bad arguments (2), does not
# fail to start (125 to 127) and no signal ends it; one with --check must
# reach its outcome. Others exit with their verb's status (3gctl
# pin-status says 3 for a SIM that waits for its PUK, as documented).
run_example() {
  local line=$1 out rc
  out=$(bash -c "$line" 2>&1)
  rc=$?
  case $rc in
    2 | 125 | 126 | 127) ;;
    *) if [ $rc -le 128 ] && { [ $rc -eq 0 ] || [[ $line != *--check* ]]; }; then
         echo "ok: $line (exit $rc)"
         return
       fi ;;
  esac
  fail "'$line' exited $rc: $(printf '%s\n' "$out" | tail -n 5)"
}

# README: "$ COMMAND   # comment" lines of 3gsim, auto_apn; the 3gctl ones
# inside 3gsim.
examples=$(sed -n 's/^ *\$ \(3gsim .*\)$/\1/p; s/^ *\$ \(auto_apn .*\)$/\1/p' "$source/README.md")
[ -n "$examples" ] || fail "no 3gsim examples found in the README"
while IFS= read -r line; do run_example "$line"; done <<< "$examples"
ctl=$(sed -n 's/^ *\$ \(3gctl .*\)$/\1/p' "$source/README.md" | sed 's/  *#.*$//')
[ -n "$ctl" ] || fail "no 3gctl examples found in the README"
while IFS= read -r line; do
  # The modem's answers make some exit 1 or 3 by design (no balance ...);
  # each must run and must not be refused as bad arguments.
  out=$(3gsim run umts-ready --quiet -- sh -c "$line" 2>&1)
  rc=$?
  [ $rc -ne 2 ] && [ $rc -ne 125 ] && [ $rc -ne 127 ] || fail "'$line' in 3gsim exited $rc: $out"
done <<< "$ctl"
echo "ok: ${ctl//$'\n'/, } (in 3gsim)"

# 3gsim(1) EXAMPLES: the lines between .SH EXAMPLES and the next .SH.
examples=$(sed -n '/^\.SH EXAMPLES/,/^\.SH /{/^3gsim /p}' "$source/man/3gsim.1" | sed 's/\\-/-/g; s/  *#.*$//')
[ -n "$examples" ] || fail "no examples in 3gsim(1)"
while IFS= read -r line; do run_example "$line"; done <<< "$examples"

# lib_3g(3): its program, built and run as the page shows.
sed -n '/^\.SH EXAMPLES/,/^\.fi/{/^\.SH\|^\.nf\|^\.fi/d;p}' "$source/man/lib_3g.3" |
  sed 's/\\-/-/g' > myprog.c
build_run=$(sed -n '/^Built against an install/,/^\.SH /{/^\.nf/,/^\.fi/{/^\.nf\|^\.fi/d;p}}' "$source/man/lib_3g.3" |
  sed 's/\\-/-/g; s/\\e$/\\/')
[ -n "$build_run" ] || fail "no build lines in lib_3g(3)"
run_example "$build_run"
# The README's own copy of the same steps.
steps=$(sed -n '/^The library installs a pkg-config file:/,/^(see/{/^    /p}' "$source/README.md" |
  sed 's/^    //' | grep -v '^cmake ')
run_example "$steps"

rm -rf "$TMPDIR"/* 2>/dev/null
[ $status -eq 0 ] && echo "the examples run as written"
exit $status
