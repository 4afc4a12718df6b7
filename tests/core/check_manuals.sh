#!/bin/sh
# The manual pages and the bash completion are installed, every page of man/
# is installed and formats without a warning from groff or man, every verb
# of "3gctl --help" has its entry in 3gctl(1) and every command of
# "3gsim --help" its entry in 3gsim(1), and the completion offers the verbs
# and the profiles.
#   check_manuals.sh CMAKE BUILD_DIR SOURCE_DIR [EMULATOR]
# With an EMULATOR (a cross build's), the installed programs are not run by
# the completion, which would start them without it.
set -eu
cmake=$1
build=$2
source=$3
emulator=${4:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" > /dev/null

status=0
fail() { echo "$*"; status=1; }
# Every page of man/, in the directory of its section.
pages=
checked=
for source_page in "$source"/man/*.[1-8]; do
  name=$(basename "$source_page")
  pages="$pages man${name##*.}/$name"
done
[ -n "$pages" ] || fail "no manual page in $source/man"
for page in man1/3gctl.1 man1/3gsim.1 man1/varstore.1 man3/lib_3g.3 $pages; do
  case " $checked " in *" $page "*) continue ;; esac
  checked="$checked $page"
  file=$prefix/share/man/$page
  if [ ! -f "$file" ]; then
    fail "not installed: share/man/$page"
    continue
  fi
  cmp -s "$file" "$source/man/$(basename "$page")" || fail "share/man/$page differs from man/"
  # groff's own warnings (-ww), then man's: both must be silent.
  warnings=$(groff -man -ww -z "$file" 2>&1) || fail "groff fails on $page"
  [ -z "$warnings" ] || fail "groff on $page: $warnings"
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null) ||
    fail "man fails on $page"
  [ -z "$warnings" ] || fail "man on $page: $warnings"
  text=$(MANWIDTH=80 man -E UTF-8 -l "$file" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION "SEE ALSO"; do
    printf '%s\n' "$text" | grep -q "^$section" || fail "$page has no $section"
  done
done

# Every verb 3gctl and 3gsim list is described in its page: an entry
# ".B verb", ".BI \"verb \" ARGS" or ".BR verb ...".
for command in 3gctl 3gsim; do
  # shellcheck disable=SC2086 # the emulator is a command with arguments
  verbs=$($emulator "$prefix/bin/$command" --help | awk '/^  [a-z]/ { print $1 }')
  [ -n "$verbs" ] || fail "$command --help lists no verb"
  # The page's entries with their hyphens unescaped ("prefer\-mode").
  entries=$(sed -n 's/\\-/-/g; s/^\.B[IR]* "\{0,1\}\([a-z-]*\).*/\1/p' \
    "$prefix/share/man/man1/$command.1")
  for verb in $verbs; do
    printf '%s\n' "$entries" | grep -qx -- "$verb" ||
      fail "$command(1) does not describe the verb $verb"
  done
done

completions=$prefix/share/bash-completion/completions
for command in 3gctl 3gsim; do
  [ -f "$completions/$command" ] || fail "not installed: share/bash-completion/completions/$command"
done
[ -f "$completions/3gctl" ] && [ -f "$completions/3gsim" ] || exit 1
# What the completion offers after "3gctl si", "3gsim run umts-r" and
# "3gctl sim-status c", as bash asks for it.
complete_words() {
  PATH=$prefix/bin:$PATH bash -c '
    . "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    case $1 in 3gctl) _lib3g_3gctl ;; 3gsim) _lib3g_3gsim ;; esac
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' sh "$completions/$1" "$@"
}
[ "$(complete_words 3gctl sim-status c)" = "cad cpin " ] ||
  fail "3gctl sim-status c completes to: $(complete_words 3gctl sim-status c)"
if [ -z "$emulator" ]; then
  got=$(complete_words 3gctl si)
  [ "$got" = "signal sim-status " ] || fail "3gctl si completes to: $got"
  got=$(complete_words 3gsim run umts-r)
  [ "$got" = "umts-ready " ] || fail "3gsim run umts-r completes to: $got"
  got=$(complete_words 3gsim r)
  [ "$got" = "run " ] || fail "3gsim r completes to: $got"
fi
exit $status
