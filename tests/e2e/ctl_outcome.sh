#!/usr/bin/env bash
# 3gctl open tells what happened, inside 3gsim: its exit status and the
# outcome line it prints.
#   ctl_outcome.sh EXIT OUTCOME
set -u
want_exit=$1
want=$2
out=$(3gctl open 2>/dev/null)
rc=$?
status=0
[ "$rc" -eq "$want_exit" ] || { echo "FAIL: 3gctl open exited $rc, not $want_exit"; status=1; }
printf '%s\n' "$out" | grep -qxF -- "outcome $want" ||
  { echo "FAIL: 3gctl open does not print 'outcome $want':"; printf '%s\n' "$out"; status=1; }
[ $status -eq 0 ] && echo "3gctl open outcome checked"
exit $status
