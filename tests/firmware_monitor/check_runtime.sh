#!/bin/sh
# Each firmware tool needs no C++ runtime (libstdc++, libgcc_s): a router
# without them runs it.
#   check_runtime.sh PROGRAM...
set -eu
status=0
for program in "$@"; do
  needed=$(readelf -d "$program" | awk '/NEEDED/ { print $NF }' | tr -d '[]' |
           tr '\n' ' ')
  echo "$(basename "$program") needs: $needed"
  case " $needed" in
    *" libstdc++"* | *" libgcc_s"*)
      echo "  the C++ runtime"
      status=1 ;;
  esac
done
exit $status
