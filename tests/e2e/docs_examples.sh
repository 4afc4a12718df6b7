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
# Each verdict is a file of $results, one line.
results=$home/results
mkdir -p "$results"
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
  echo "FAIL: '$line' exited $rc: $(printf '%s\n' "$out" | tail -n 5)"
}
# The examples run four at a time (most wait on the simulated modem);
# those of one group (a store set and then read) one after another.
n=0
spawn() {
  while [ "$(jobs -rp | wc -l)" -ge 4 ]; do wait -n; done
  n=$((n + 1))
  { local line; for line in "$@"; do run_example "$line"; done; } > "$results/$n" 2>&1 &
}

# README: "$ COMMAND   # comment" lines of 3gsim and auto_apn; the 3gctl
# ones inside 3gsim, where the README says to try them.
examples=$(sed -n 's/^ *\$ \(3gsim .*\)$/\1/p; s/^ *\$ \(auto_apn .*\)$/\1/p' "$source/README.md")
[ -n "$examples" ] || fail "no 3gsim examples found in the README"
while IFS= read -r line; do spawn "$line"; done <<< "$examples"
ctl=$(sed -n 's/^ *\$ \(3gctl .*\)$/\1/p' "$source/README.md" | sed 's/  *#.*$//')
[ -n "$ctl" ] || fail "no 3gctl examples found in the README"
while IFS= read -r line; do spawn "3gsim run umts-ready --quiet -- $line"; done <<< "$ctl"

# The EXAMPLES of 3gsim(1), 3gctl(1) and varstore(1): their command lines
# between .SH EXAMPLES and the next .SH. varstore(1)'s use the store
# /tmp/store; here a store of this run's own, so that parallel runs and the
# host's /tmp are left alone.
page_examples() {
  sed -n '/^\.SH EXAMPLES/,/^\.SH /{/^\(3gsim\|VARSTORE_DIR=\)/p}' "$source/man/$1" |
    sed 's/\\-/-/g; s/  *#.*$//'
}
for page in 3gsim.1 3gctl.1; do
  examples=$(page_examples "$page")
  [ -n "$examples" ] || fail "no examples in $page"
  while IFS= read -r line; do spawn "$line"; done <<< "$examples"
done
examples=$(page_examples varstore.1)
[ -n "$examples" ] || fail "no examples in varstore.1"
mapfile -t group <<< "${examples//\/tmp\/store/$home\/store}"
spawn "${group[@]}"

# lib_3g(3): its program, built and run as the page shows.
sed -n '/^\.SH EXAMPLES/,/^\.fi/{/^\.SH\|^\.nf\|^\.fi/d;p}' "$source/man/lib_3g.3" |
  sed 's/\\-/-/g' > myprog.c
build_run=$(sed -n '/^Built against an install/,/^\.SH /{/^\.nf/,/^\.fi/{/^\.nf\|^\.fi/d;p}}' "$source/man/lib_3g.3" |
  sed 's/\\-/-/g; s/\\e$/\\/')
[ -n "$build_run" ] || fail "no build lines in lib_3g(3)"
# The README's own copy of the same steps (the build and install, done
# above, aside), in a directory of its own.
steps=$(sed -n '/^The library installs a pkg-config file:/,/^(see/{/^    /p}' "$source/README.md" |
  sed 's/^    //' | grep -v '^cmake ')
[ -n "$steps" ] || fail "no steps under 'Linking the library' in the README"
mkdir readme && cp myprog.c readme/
spawn "$build_run" "cd readme && $steps"
wait
for f in "$results"/*; do
  cat "$f"
  grep -q '^FAIL' "$f" && status=1
done

rm -rf "$TMPDIR"/* 2>/dev/null
[ $status -eq 0 ] && echo "the examples run as written"
exit $status
