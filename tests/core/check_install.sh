#!/bin/sh
# "cmake --install" into a scratch prefix puts the headers, the libraries,
# the pkg-config file and the commands in place, and the installed commands
# run from there.
#   check_install.sh CMAKE BUILD_DIR [EMULATOR]
# EMULATOR (a cross build's, e.g. "qemu-mips-static -L /usr/mips-linux-gnu")
# runs the installed commands.
set -eu
cmake=$1
build=$2
emulator=${3:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" > /dev/null

status=0
need() {
  found=$(find "$prefix" -name "$1" | head -n 1)
  if [ -z "$found" ]; then
    echo "missing from the install tree: $1"
    status=1
  fi
}
need lib_3g.h
need varstore.h
need lib_3g.so
need 'lib_3g.so.1'
need lib_3g.a
need libvarstore.so
need lib_3g.pc
[ -x "$prefix/bin/varstore" ] || { echo "no bin/varstore"; status=1; }
[ -x "$prefix/bin/3gctl" ] || { echo "no bin/3gctl"; status=1; }
[ -x "$prefix/bin/3gsim" ] || { echo "no bin/3gsim"; status=1; }
[ -f "$prefix/share/lib_3g/profiles/umts-ready.profile" ] ||
  { echo "no share/lib_3g/profiles/umts-ready.profile"; status=1; }
for tool in get_3g_status 3g-action send_ATcmd; do
  [ -x "$prefix/bin/$tool" ] || { echo "no bin/$tool"; status=1; }
  need "$tool.8"
done
[ -f "$prefix/include/lib_3g.h" ] || { echo "no include/lib_3g.h"; status=1; }
[ -f "$prefix/include/varstore.h" ] || { echo "no include/varstore.h"; status=1; }

# The installed commands find the installed store library.
store="$prefix/store"
# shellcheck disable=SC2086 # the emulator is a command with arguments
VARSTORE_DIR=$store $emulator "$prefix/bin/varstore" set 0x801e0e00 --int 77
# shellcheck disable=SC2086
[ "$(VARSTORE_DIR=$store $emulator "$prefix/bin/varstore" get 0x801e0e00)" = 77 ] || {
  echo "installed varstore does not run"
  status=1
}
# shellcheck disable=SC2086
$emulator "$prefix/bin/3gctl" --help > /dev/null || { echo "installed 3gctl does not run"; status=1; }
# shellcheck disable=SC2086
$emulator "$prefix/bin/3gsim" list | grep -q '^umts-ready ' ||
  { echo "installed 3gsim does not list the installed profiles"; status=1; }

# The firmware programs, their udev rule and manual pages; the rule runs
# the installed program.
for program in lib3g-hotplug auto_apn; do
  # shellcheck disable=SC2086
  $emulator "$prefix/bin/$program" --help > /dev/null ||
    { echo "installed $program does not run"; status=1; }
  need "$program.8"
done
rule="$prefix/lib/udev/rules.d/60-lib3g-hotplug.rules"
[ -f "$rule" ] || { echo "no lib/udev/rules.d/60-lib3g-hotplug.rules"; status=1; }
# The rule names the program where this install put it, not the
# configured prefix.
[ -f "$rule" ] && [ "$(grep -c "RUN+=\"$prefix/bin/lib3g-hotplug\"\$" "$rule")" -ne 2 ] &&
  { echo "the udev rule does not run $prefix/bin/lib3g-hotplug: $(grep RUN "$rule")"; status=1; }

# The firmware tools find the installed libraries.
for tool in get_3g_status 3g-action send_ATcmd; do
  # shellcheck disable=SC2086
  $emulator "$prefix/bin/$tool" --help > /dev/null ||
    { echo "installed $tool does not run"; status=1; }
done

pc=$(find "$prefix" -name lib_3g.pc | head -n 1)
if [ -n "$pc" ]; then
  grep -q -- '-l_3g' "$pc" || { echo "lib_3g.pc does not link -l_3g"; status=1; }
fi
exit $status
