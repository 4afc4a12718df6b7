#!/bin/sh
# The shipped programs and libraries bind their symbols when they load
# (BIND_NOW), and their run paths name no empty entry (the loader would
# look for every library in the current directory).
#   check_load.sh READELF FILE...
set -eu
readelf=$1
shift
status=0
for file in "$@"; do
  dynamic=$("$readelf" -d "$file")
  if ! printf '%s\n' "$dynamic" | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW|\(BIND_NOW\)'; then
    echo "$file: not bound at load (no BIND_NOW or NOW flag)"
    status=1
  fi
  for path in $(printf '%s\n' "$dynamic" | sed -n 's/.*(R[UN]*PATH).*\[\(.*\)\]/\1/p'); do
    case ":$path:" in
      *::*) echo "$file: run path [$path] has an empty entry"; status=1 ;;
    esac
  done
done
exit $status
