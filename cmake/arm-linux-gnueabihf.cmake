# Cross-build for 32-bit ARM routers with hard float, Debian's
# g++-arm-linux-gnueabihf; there char is unsigned. Test programs run under
# qemu-arm-static.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(L3G_CROSS_TRIPLE arm-linux-gnueabihf)
set(L3G_CROSS_QEMU qemu-arm-static)
# GCC notes on every std::vector iterator passed by value that the ABI
# changed in GCC 7.1; nothing here is linked with code that old.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
