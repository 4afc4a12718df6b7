#!/bin/sh
# scripts/test.sh installs the packages of the stages it runs and no
# others; the whole run installs what every stage needs.
#   check_test_packages.sh SOURCE_DIR
set -u
script=$1/scripts/test.sh
status=0
packages() { LIB3G_PRINT_PACKAGES=1 bash "$script" "$@" | sort | tr '\n' ' '; }
# STAGES|the packages, sorted
while IFS='|' read -r stages want; do
  # shellcheck disable=SC2086
  got=$(packages $stages)
  [ "$got" = "$want" ] || { echo "FAIL: test.sh $stages installs '$got', not '$want'"; status=1; }
done <<'END'
release|bash-completion clang-format groff-base man-db util-linux 
release asan|bash-completion clang-format groff-base man-db util-linux 
mips|g++-mips-linux-gnu googletest qemu-user-static util-linux 
musl|musl-tools util-linux 
soak|util-linux 
fuzz valgrind|clang libclang-rt-14-dev util-linux valgrind 
|bash-completion clang clang-format g++-arm-linux-gnueabihf g++-mips-linux-gnu g++-mipsel-linux-gnu googletest groff-base libclang-rt-14-dev man-db musl-tools qemu-system-x86 qemu-user-static util-linux valgrind 
END
LIB3G_PRINT_PACKAGES=1 bash "$script" nonsense >/dev/null 2>&1
[ $? -eq 2 ] || { echo "FAIL: an unknown stage is not refused"; status=1; }
[ $status -eq 0 ] && echo "test.sh installs what its stages need"
exit $status
