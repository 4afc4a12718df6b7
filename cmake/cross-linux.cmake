# The common part of the cross builds for the router CPUs: Debian's
# g++-TRIPLE cross compilers, the target's libraries under /usr/TRIPLE, and
# the test programs run under qemu-user. The including file sets
# L3G_CROSS_TRIPLE (mips-linux-gnu) and L3G_CROSS_QEMU (qemu-mips-static).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${L3G_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${L3G_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${L3G_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${L3G_CROSS_QEMU} -L /usr/${L3G_CROSS_TRIPLE})
# No GoogleTest package for the target: build it from Debian's sources.
set(LIB3G_GTEST_SOURCE /usr/src/googletest CACHE PATH "")
