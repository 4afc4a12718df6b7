# Cross-build for little-endian 32-bit MIPS routers, Debian's
# g++-mipsel-linux-gnu. Test programs run under qemu-mipsel-static.
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(L3G_CROSS_TRIPLE mipsel-linux-gnu)
set(L3G_CROSS_QEMU qemu-mipsel-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
