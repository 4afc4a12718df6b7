# Bash completion for the commands of lib_3g: 3gctl, varstore, 3gsim and
# the firmware programs (lib3g-hotplug, auto_apn, get_3g_status, 3g-action,
# send_ATcmd). The one file is installed under each command's name in
# share/bash-completion/completions, where bash-completion loads it when
# the command is first completed; sourcing it sets up all eight. 3gctl's
# verbs come from "3gctl --help" and the profile names from "3gsim list",
# so that they follow the installed programs.

# Words of a list that start as the current word does.
_lib3g_words() {
  mapfile -t COMPREPLY < <(compgen -W "$1" -- "$2")
}

# A device under /dev, for a port argument.
_lib3g_port() {
  mapfile -t COMPREPLY < <(compgen -f -- "${1:-/dev/}")
}

_lib3g_3gctl() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i verb=
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -*) ;;
      *) verb=${COMP_WORDS[i]}; break ;;
    esac
  done
  COMPREPLY=()
  if [ -z "$verb" ]; then
    local verbs
    verbs=$("${COMP_WORDS[0]}" --help 2>/dev/null | awk '/^  [a-z]/ { print $1 }')
    _lib3g_words "$verbs --json --help --version" "$cur"
    return
  fi
  # Words after the verb, options aside.
  local args=0
  for ((i = i + 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --wait | --baud) ((i++)) ;;
      -*) ;;
      *) ((args++)) ;;
    esac
  done
  case $verb in
    sim-status) [ $args -eq 0 ] && _lib3g_words "cpin cad skt --help" "$cur" ;;
    prefer-mode) [ $args -eq 0 ] && _lib3g_words "once --help" "$cur" ;;
    keys) _lib3g_words "--all --help" "$cur" ;;
    at)
      case $prev in
        --wait) return ;;
        --baud) _lib3g_words "9600 19200 38400 57600 115200 230400 460800 921600" "$cur"; return ;;
      esac
      case $cur in
        -*) _lib3g_words "--wait --baud --help" "$cur" ;;
        *) [ $args -eq 0 ] && _lib3g_port "$cur" ;;
      esac
      ;;
    *) [ $args -eq 0 ] && _lib3g_words "--help" "$cur" ;;
  esac
}

_lib3g_3gsim() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i verb=${COMP_WORDS[1]}
  COMPREPLY=()
  if [ "$COMP_CWORD" -eq 1 ]; then
    _lib3g_words "list run commands check --help --version" "$cur"
    return
  fi
  # After "--" comes the command to run, completed as a command line.
  for ((i = 2; i < COMP_CWORD; i++)); do
    if [ "${COMP_WORDS[i]}" = -- ]; then
      if declare -F _command_offset >/dev/null; then
        _command_offset $((i + 1))
      else
        mapfile -t COMPREPLY < <(compgen -c -- "$cur")
      fi
      return
    fi
  done
  local options has_profile=
  case $verb in
    run) options="--keep --check --quiet --timeout --help --" ;;
    commands) options="--quiet --timeout --help --" ;;
    check) options="--help" ;;
    list) _lib3g_words "--help" "$cur"; return ;;
    *) return ;;
  esac
  [ "$prev" = --timeout ] && return
  for ((i = 2; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --timeout) ((i++)) ;;
      -*) ;;
      *) has_profile=1 ;;
    esac
  done
  case $cur in
    -*) _lib3g_words "$options" "$cur" ;;
    */*) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    *)
      # run and commands take one profile, check any number.
      [ -n "$has_profile" ] && [ "$verb" != check ] && return
      local profiles
      profiles=$("${COMP_WORDS[0]}" list 2>/dev/null | awk '{ print $1 }')
      _lib3g_words "$profiles" "$cur"
      ;;
  esac
}

_lib3g_varstore() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  if [ "$COMP_CWORD" -eq 1 ]; then
    _lib3g_words "get set unset list --help --version" "$cur"
  elif [ "${COMP_WORDS[1]}" = set ] && [ "$COMP_CWORD" -eq 3 ]; then
    case $cur in -*) _lib3g_words "--int --str" "$cur" ;; esac
  fi
}

# Programs that take options only.
_lib3g_options() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  COMPREPLY=()
  case ${COMP_WORDS[0]##*/} in
    lib3g-hotplug) _lib3g_words "--help --version" "$cur" ;;
    auto_apn)
      # --show takes an IMSI; each of the others stands alone.
      [ "$COMP_CWORD" -eq 1 ] && _lib3g_words "--show --table --help --version" "$cur" ;;
    get_3g_status)
      [ "$prev" = -i ] && return
      _lib3g_words "-d -i --once --help --version" "$cur"
      ;;
  esac
}

_lib3g_3g_action() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  COMPREPLY=()
  if [ "$COMP_CWORD" -eq 1 ]; then
    _lib3g_words "start stop status --help --version" "$cur"
    return
  fi
  case ${COMP_WORDS[1]} in
    start) [ "$prev" = -w ] || _lib3g_words "-w" "$cur" ;;
    status) _lib3g_words "--json" "$cur" ;;
  esac
}

_lib3g_send_ATcmd() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i args=0
  COMPREPLY=()
  [ "$prev" = -w ] && return
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -w) ((i++)) ;;
      -*) ;;
      *) ((args++)) ;;
    esac
  done
  case $cur in
    -*) [ $args -eq 0 ] && _lib3g_words "-b -w --help --version" "$cur" ;;
    *) [ $args -eq 0 ] && _lib3g_port "$cur" ;;
  esac
}

complete -F _lib3g_3gctl 3gctl
complete -F _lib3g_3gsim 3gsim
complete -F _lib3g_varstore varstore
complete -F _lib3g_options lib3g-hotplug auto_apn get_3g_status
complete -F _lib3g_3g_action 3g-action
complete -F _lib3g_send_ATcmd send_ATcmd
