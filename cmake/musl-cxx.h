/* Force-included in the library's C++ compiled against musl: the C++
 * headers' configuration asks for glibc's version test, which musl lacks.
 * Answering "older than asked" makes them use nothing glibc-specific. */
#ifndef __GLIBC_PREREQ
#define __GLIBC_PREREQ(major, minor) 0
#endif
