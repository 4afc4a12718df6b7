# Cross-build for the router's CPU: big-endian 32-bit MIPS, Debian's
# g++-mips-linux-gnu. Test programs run under qemu-mips-static.
set(CMAKE_SYSTEM_PROCESSOR mips)
set(L3G_CROSS_TRIPLE mips-linux-gnu)
set(L3G_CROSS_QEMU qemu-mips-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
