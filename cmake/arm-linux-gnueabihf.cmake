# Cross-build for 32-bit ARM routers with hard float, Debian's
# g++-arm-linux-gnueabihf; there char is unsigned. Test programs run under
# qemu-arm-static.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(L3G_CROSS_TRIPLE arm-linux-gnueabihf)
set(L3G_CROSS_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
