/* Compiled as strict C99 and linked against lib_3g.so: the public headers
 * must stay C, and a C program needs nothing but the shared library. */
#include "lib_3g.h"
#include "varstore.h"

int main(void) {
  int (*exchange)(const char *, const char *, char *, int, int) =
      send_AT_command;
  unsigned int key = KEY_OPLOCK_MNC(7);
  return (exchange != 0 && key == 0x001e1108u && LIB3G_REPLY_SIZE == 4096) ? 0
                                                                           : 1;
}
