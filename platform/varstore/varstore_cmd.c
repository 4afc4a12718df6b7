/*
 * varstore: read and write configuration store keys from scripts.
 *
 *   varstore get KEY            prints an int value as a number, a string
 *                               value as its text
 *   varstore set KEY --int N
 *   varstore set KEY --str TEXT
 *   varstore unset KEY
 *   varstore list               prints "KEY int N" or "KEY str TEXT" lines
 *
 * KEY is a hex id such as 0x801e0e00. The store directory is VARSTORE_DIR.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "varstore.h"

#define VALUE_MAX 65536

static int usage(void) {
  fprintf(stderr,
          "usage: varstore get KEY | set KEY --int N | set KEY --str TEXT |"
          " unset KEY | list\n");
  return 2;
}

static int parse_key(const char *text, uint32_t *key) {
  char *end = NULL;
  errno = 0;
  unsigned long v = strtoul(text, &end, 16);
  if (errno != 0 || end == text || *end != '\0' || v > 0xffffffffUL) {
    fprintf(stderr, "varstore: bad key '%s' (want a hex id)\n", text);
    return -1;
  }
  *key = (uint32_t)v;
  return 0;
}

/* A 4-byte value that is not a terminated printable string reads as an int. */
static int looks_like_string(const char *value, int n) {
  if (n <= 0 || value[n - 1] != '\0') return 0;
  for (int i = 0; i < n - 1; ++i) {
    unsigned char c = (unsigned char)value[i];
    if (c == '\0' || (c < 0x20 && c != '\t' && c != '\n' && c != '\r'))
      return 0;
  }
  return n != 4 || value[0] != '\0';
}

static void print_value(const char *value, int n, int with_type) {
  if (n == 4 && !looks_like_string(value, n)) {
    int v;
    memcpy(&v, value, 4);
    printf(with_type ? "int %d\n" : "%d\n", v);
  } else if (looks_like_string(value, n)) {
    printf(with_type ? "str %s\n" : "%s\n", value);
  } else {
    printf(with_type ? "raw " : "");
    for (int i = 0; i < n; ++i) printf("%02x", (unsigned char)value[i]);
    printf("\n");
  }
}

static int cmd_get(int h, uint32_t key) {
  static char value[VALUE_MAX];
  int n = read_varstore(h, key, value, sizeof value, 1);
  if (n <= 0) {
    fprintf(stderr, "varstore: 0x%08x holds nothing\n", (unsigned)key);
    return 1;
  }
  print_value(value, n, 0);
  return 0;
}

static int cmd_list(int h) {
  const char *dir = getenv("VARSTORE_DIR");
  if (dir == NULL || dir[0] == '\0') dir = "/var/varstore";
  DIR *d = opendir(dir);
  if (d == NULL) return 1;
  struct dirent *e;
  static char value[VALUE_MAX];
  for (;;) {
    errno = 0;
    e = readdir(d);
    if (e == NULL) break;
    if (e->d_name[0] == '.' || strlen(e->d_name) != 8) continue;
    uint32_t key;
    char *end = NULL;
    unsigned long v = strtoul(e->d_name, &end, 16);
    if (*end != '\0') continue;
    key = (uint32_t)v;
    int n = read_varstore(h, key, value, sizeof value, 1);
    if (n <= 0) continue;
    printf("0x%08x ", (unsigned)key);
    print_value(value, n, 1);
  }
  /* readdir sets errno only on failure: a listing cut short is a failure,
   * not an empty store. */
  const int failed = errno != 0;
  if (failed) perror("varstore: list");
  closedir(d);
  return failed ? 1 : 0;
}

int main(int argc, char **argv) {
  if (argc < 2) return usage();
  int h = open_varstore(0, 0);
  if (h < 0) {
    fprintf(stderr, "varstore: cannot open the store\n");
    return 1;
  }
  int rc = 2;
  uint32_t key;
  if (strcmp(argv[1], "list") == 0 && argc == 2) {
    rc = cmd_list(h);
  } else if (strcmp(argv[1], "get") == 0 && argc == 3) {
    rc = parse_key(argv[2], &key) ? 2 : cmd_get(h, key);
  } else if (strcmp(argv[1], "unset") == 0 && argc == 3) {
    rc = parse_key(argv[2], &key) ? 2 : (unset_varstore(h, key) ? 1 : 0);
  } else if (strcmp(argv[1], "set") == 0 && argc == 5) {
    if (parse_key(argv[2], &key)) {
      rc = 2;
    } else if (strcmp(argv[3], "--int") == 0) {
      char *end = NULL;
      errno = 0;
      long v = strtol(argv[4], &end, 0);
      if (errno || *end || end == argv[4] || v < INT_MIN || v > INT_MAX) {
        fprintf(stderr, "varstore: bad int '%s'\n", argv[4]);
        rc = 2;
      } else {
        int iv = (int)v;
        rc = write_varstore(h, key, &iv, 4, 0) ? 1 : 0;
      }
    } else if (strcmp(argv[3], "--str") == 0) {
      rc = write_varstore(h, key, argv[4], (int)strlen(argv[4]) + 1, 0) ? 1
                                                                         : 0;
    } else {
      rc = usage();
    }
  } else {
    rc = usage();
  }
  close_varstore(h);
  return rc;
}
