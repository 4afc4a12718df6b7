#!/usr/bin/env bash
# Bash completion of every shipped command, installed into a scratch prefix
# and loaded as bash-completion loads it (its loader, on the command's first
# completion, from XDG_DATA_DIRS), then asked for what each verb and option
# position offers.
#   check_completion.sh CMAKE BUILD_DIR [EMULATOR]
# With an EMULATOR (a cross build's) the installed programs cannot run, so
# the cases whose words come from a program's own output are left out.
set -u
cmake=$1
build=$2
emulator=${3:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" > /dev/null || { echo "install failed"; exit 1; }
framework=/usr/share/bash-completion/bash_completion

# What completing the last word of the line offers, sorted, one line.
offered() {
  PATH=$prefix/bin:$PATH XDG_DATA_DIRS=$prefix/share bash -c '
    framework=$1; prefix=$2; shift 2
    if [ -r "$framework" ]; then
      . "$framework"
      __load_completion "$1" || { echo "bash-completion found no completion for $1"; exit 1; }
    else
      . "$prefix/share/bash-completion/completions/$1"
    fi
    spec=$(complete -p "$1" 2>/dev/null) || { echo "no completion for $1"; exit 1; }
    fn=${spec#*-F }; fn=${fn%% *}
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$fn" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}" 2>/dev/null
    printf "%s\n" "${COMPREPLY[@]}" | sed "/^$/d" | LC_ALL=C sort | tr "\n" " "' \
    sh "$framework" "$prefix" "$@"
}

status=0
# A case whose last word is being typed ("3gsim ch"): words|want.
typed() {
  local words=${1%%|*} want=${1#*|} got
  # shellcheck disable=SC2086
  got=$(offered $words)
  [ "$got" = "$want" ] || { echo "FAIL: '$words<TAB>' offers '$got', not '$want'"; status=1; }
}
# An empty word completed after the words: words|want.
after() {
  local words=${1%%|*} want=${1#*|} got
  # shellcheck disable=SC2086
  got=$(offered $words '')
  [ "$got" = "$want" ] || { echo "FAIL: '$words <TAB>' offers '$got', not '$want'"; status=1; }
}

# Completion that needs no program run.
for c in \
  "3gsim |--help --version check commands list run " \
  "3gsim run umts-ready --|-- --check --help --keep --quiet --timeout " \
  "3gsim commands umts-ready --|-- --help --quiet --timeout " \
  "3gsim check --|--help " \
  "3gsim --v|--version " \
  "3gctl sim-status c|cad cpin " \
  "3gctl prefer-mode |--help once " \
  "3gctl keys --|--all --help " \
  "3gctl at /dev/modem2 AT+CSQ --|--baud --help --wait " \
  "3gctl at /dev/modem2 AT+CSQ --baud 11|115200 " \
  "3gctl --json at /dev/modem2 AT+CSQ --w|--wait " \
  "3gctl signal --|--help " \
  "varstore |--help --version get list set unset " \
  "varstore set KEY_APN --|--int --str " \
  "varstore get KEY_SIM_|KEY_SIM_LOCK KEY_SIM_PIN_TRIES KEY_SIM_PIN_WITHHELD KEY_SIM_PUK_TRIES KEY_SIM_STATUS " \
  "varstore unset KEY_PIN_C|KEY_PIN_CODE " \
  "3gctl set KEY_PIN_C|KEY_PIN_CODE " \
  "3gctl set KEY_PIN_CODE |" \
  "lib3g-hotplug --|--help --version " \
  "auto_apn --|--help --show --table --version " \
  "get_3g_status --|--help --once --version " \
  "get_3g_status -|--help --once --version -d -i " \
  "3g-action |--help --version start status stop " \
  "3g-action start -|-w " \
  "3g-action status --|--json " \
  "send_ATcmd -|--help --version -b -w " \
  "send_ATcmd -b /dev/modem2 --|"; do
  words=${c%%|*}
  case $words in
    *" ") after "${words% }|${c#*|}" ;;
    *) typed "$c" ;;
  esac
done
# After the verb's port, a port from /dev; after -- a command line.
got=$(offered send_ATcmd /dev/nul)
[ "$got" = "/dev/null " ] || { echo "FAIL: 'send_ATcmd /dev/nul' offers '$got'"; status=1; }
got=$(offered 3gctl at /dev/nul)
[ "$got" = "/dev/null " ] || { echo "FAIL: '3gctl at /dev/nul' offers '$got'"; status=1; }
got=$(offered 3gsim run umts-ready -- varsto)
[ "$got" = "varstore " ] || { echo "FAIL: '3gsim run umts-ready -- varsto' offers '$got'"; status=1; }

# Completion from the installed programs' own words: 3gctl's verbs, the
# profile names.
if [ -z "$emulator" ]; then
  for c in \
    "3gctl si|signal sim-status " \
    "3gctl --v|--version " \
    "3gsim run umts-r|umts-ready " \
    "3gsim commands umts-r|umts-ready " \
    "3gsim check umts-r|umts-ready " \
    "3gsim check umts-ready umts-p|umts-pin umts-pin-fixed umts-puk umts-puk-link " \
    "3gsim run umts-ready umts-p|"; do
    typed "$c"
  done
fi
[ $status -eq 0 ] && echo "completion checks passed"
exit $status
