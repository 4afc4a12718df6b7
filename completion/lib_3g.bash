# Bash completion for 3gctl and 3gsim, installed as
# share/bash-completion/completions/3gctl and .../3gsim. The verbs come
# from "3gctl --help" and the profile names from "3gsim list", so that they
# follow the installed programs.

_lib3g_3gctl() {
  local cur=${COMP_WORDS[COMP_CWORD]} i verb=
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
    mapfile -t COMPREPLY < <(compgen -W "$verbs --json --help" -- "$cur")
    return
  fi
  case $verb in
    sim-status) mapfile -t COMPREPLY < <(compgen -W "cpin cad skt --help" -- "$cur") ;;
    keys) mapfile -t COMPREPLY < <(compgen -W "--all --help" -- "$cur") ;;
    at)
      if [ $((COMP_CWORD - i)) -eq 1 ]; then
        mapfile -t COMPREPLY < <(compgen -f -- "${cur:-/dev/}")
      else
        mapfile -t COMPREPLY < <(compgen -W "--wait --help" -- "$cur")
      fi
      ;;
    *) mapfile -t COMPREPLY < <(compgen -W "--help" -- "$cur") ;;
  esac
}

_lib3g_3gsim() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i
  COMPREPLY=()
  if [ "$COMP_CWORD" -eq 1 ]; then
    mapfile -t COMPREPLY < <(compgen -W "list run --help" -- "$cur")
    return
  fi
  [ "${COMP_WORDS[1]}" = run ] || return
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
  [ "$prev" = --timeout ] && return
  case $cur in
    -*) mapfile -t COMPREPLY < <(compgen -W "--keep --check --timeout --help --" -- "$cur") ;;
    */*) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    *)
      local profiles
      profiles=$("${COMP_WORDS[0]}" list 2>/dev/null | awk '{ print $1 }')
      mapfile -t COMPREPLY < <(compgen -W "$profiles" -- "$cur")
      ;;
  esac
}

complete -F _lib3g_3gctl 3gctl
complete -F _lib3g_3gsim 3gsim
