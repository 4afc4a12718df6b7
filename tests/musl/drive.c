/* A firmware-like C client of lib_3g.so and libvarstore.so, built against
 * musl to show that the shared libraries work with a router's C library.
 * It runs inside 3gsim in place of the verb a profile names and exits as
 * 3gctl does for that verb, so the profile's stated outcome still holds:
 *
 *   drive open     open_3g_connection: 0 handed over, 3 refused
 *   drive signal   get_3g_signal_strength: 0 measured, 1 failed
 *
 * Any other word is a usage error (2); a store that does not open is 5. */
#include <stdio.h>
#include <string.h>

#include "lib_3g.h"
#include "varstore.h"

int main(int argc, char **argv) {
  if (argc != 2 ||
      (strcmp(argv[1], "open") != 0 && strcmp(argv[1], "signal") != 0)) {
    fprintf(stderr, "usage: drive open|signal\n");
    return 2;
  }
  const int handle = open_varstore(0, 0);
  if (handle < 0) {
    fprintf(stderr, "drive: cannot open the configuration store\n");
    return 5;
  }
  int status;
  if (strcmp(argv[1], "open") == 0) {
    const int rc = open_3g_connection(handle);
    printf("open_3g_connection %d\n", rc);
    status = rc == 0 ? 0 : 3;
  } else {
    const int value = get_3g_signal_strength(handle, 1, 0);
    printf("get_3g_signal_strength %d\n", value);
    status = value < 0 ? 1 : 0;
  }
  close_varstore(handle);
  return status;
}
