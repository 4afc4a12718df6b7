/*
 * Configuration store: one file per key in the store directory, named by the
 * key in hex ("801e0e00"). A write goes to a temporary file in the same
 * directory and is renamed over the key's file, so readers never see a
 * half-written value and concurrent writers never mix their bytes.
 */
#define _GNU_SOURCE
#include "varstore.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define MAX_HANDLES 64
#define DEFAULT_DIR "/var/varstore"
/* Longest value the store keeps; larger writes are refused. */
#define MAX_VALUE 65536

static struct {
  int used;
  char dir[PATH_MAX];
} handles[MAX_HANDLES];

static int usable_dir(const char *path) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
  return access(path, R_OK | W_OK | X_OK) == 0 ? 0 : -1;
}

static int make_dirs(const char *dir) {
  /* The common case: the store is there already. */
  if (usable_dir(dir) == 0) return 0;
  char path[PATH_MAX];
  size_t n = strlen(dir);
  if (n == 0 || n >= sizeof path) return -1;
  memcpy(path, dir, n + 1);
  for (char *p = path + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = '\0';
    if (mkdir(path, 0755) != 0 && errno != EEXIST) return -1;
    *p = '/';
  }
  if (mkdir(path, 0755) != 0 && errno != EEXIST) return -1;
  return usable_dir(path);
}

int open_varstore(int a, int b) {
  (void)a;
  (void)b;
  const char *dir = getenv("VARSTORE_DIR");
  if (dir == NULL || dir[0] == '\0') dir = DEFAULT_DIR;
  if (strlen(dir) >= PATH_MAX - 32) return -1;
  if (make_dirs(dir) != 0) return -1;
  for (int h = 0; h < MAX_HANDLES; ++h) {
    if (handles[h].used) continue;
    handles[h].used = 1;
    snprintf(handles[h].dir, sizeof handles[h].dir, "%s", dir);
    return h;
  }
  return -1;
}

int close_varstore(int handle) {
  if (handle < 0 || handle >= MAX_HANDLES || !handles[handle].used) return -1;
  handles[handle].used = 0;
  return 0;
}

static int key_path(int handle, uint32_t key, char *out, size_t size) {
  if (handle < 0 || handle >= MAX_HANDLES || !handles[handle].used) return -1;
  int n = snprintf(out, size, "%s/%08x", handles[handle].dir, (unsigned)key);
  return (n < 0 || (size_t)n >= size) ? -1 : 0;
}

int read_varstore(int handle, uint32_t key, void *buffer, int length,
                  int flag) {
  (void)flag;
  char path[PATH_MAX];
  if (buffer == NULL || length <= 0) return -1;
  if (key_path(handle, key, path, sizeof path) != 0) return -1;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : -1;
  /* Read the whole value into a bounce buffer first, so that a failed read
   * leaves the caller's default in place. */
  static __thread char value[MAX_VALUE];
  size_t got = 0;
  for (;;) {
    ssize_t r = read(fd, value + got, sizeof value - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      close(fd);
      return -1;
    }
    if (r == 0 || got + (size_t)r == sizeof value) {
      got += (size_t)r;
      break;
    }
    got += (size_t)r;
  }
  close(fd);
  if (got == 0) return 0;
  size_t n = got < (size_t)length ? got : (size_t)length;
  memcpy(buffer, value, n);
  /* A string cut to the reader's capacity still arrives terminated. */
  if (n < got && value[got - 1] == '\0') ((char *)buffer)[n - 1] = '\0';
  return (int)n;
}

int write_varstore(int handle, uint32_t key, const void *buffer, int length,
                   int flag) {
  (void)flag;
  char path[PATH_MAX];
  char tmp[PATH_MAX];
  if (buffer == NULL || length < 0 || length > MAX_VALUE) return -1;
  if (key_path(handle, key, path, sizeof path) != 0) return -1;
  int n = snprintf(tmp, sizeof tmp, "%s/.%08x.XXXXXX", handles[handle].dir,
                   (unsigned)key);
  if (n < 0 || (size_t)n >= sizeof tmp) return -1;
  int fd = mkostemp(tmp, O_CLOEXEC);
  if (fd < 0) return -1;
  const char *p = buffer;
  size_t left = (size_t)length;
  while (left > 0) {
    ssize_t w = write(fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      close(fd);
      unlink(tmp);
      return -1;
    }
    p += w;
    left -= (size_t)w;
  }
  fchmod(fd, 0644);
  if (close(fd) != 0 || rename(tmp, path) != 0) {
    unlink(tmp);
    return -1;
  }
  return 0;
}

int unset_varstore(int handle, uint32_t key) {
  char path[PATH_MAX];
  if (key_path(handle, key, path, sizeof path) != 0) return -1;
  if (unlink(path) != 0 && errno != ENOENT) return -1;
  return 0;
}
