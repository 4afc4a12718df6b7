/*
 * Configuration store: one file per key in the store directory, named by the
 * key in hex ("801e0e00").
 *
 * Writes. A value goes to a temporary file in the same directory, named
 * ".KEY.PID.XXXXXX" after the key and the writer's process, and is renamed
 * over the key's file, so readers never see a half-written value and
 * concurrent writers never mix their bytes; a writer killed at any instant
 * leaves the old value or the new one. For a setting (a key without bit
 * 0x80000000) the order is: write the temporary file, fsync it, rename it,
 * fsync the directory. The data is on the medium before the name points at
 * it, and the new name is on the medium before the write returns, so after a
 * power cut the key holds the old value or the new one, never nothing and
 * never a mix.
 *
 * Status keys (bit 0x80000000 set: signal, network name, modem state) are
 * volatile: the same rename, without the two fsyncs. The library rewrites
 * them on every status poll, every few seconds; with the fsyncs each write
 * puts about 18 KiB on the device (ext4: the file, its inode, the directory
 * and two journal commits), where a thousand rewrites without them cost one
 * journal commit of 17 KiB (docs/reliability.md). They describe the modem of
 * the running boot, which the next bring-up and poll publish anew. After a
 * power cut a status key holds its old value, its new one or nothing (a
 * read then leaves the caller's default); never a mix. A SIGKILL is the
 * same for both kinds: the rename is atomic.
 *
 * Temporary files of writers that died. The first open_varstore of a
 * process (for each store directory it opens) removes every
 * ".KEY.PID.*" file whose PID no longer names a process (kill(PID, 0) fails
 * with ESRCH), and every temporary file older than TEMP_MAX_AGE seconds (a
 * writer's PID taken over by another process, or a temporary without a PID).
 * A live writer's temporary file is kept: its process exists, and a write
 * takes far less than TEMP_MAX_AGE. A writer stopped for longer than that
 * loses its write (its rename fails and write_varstore returns -1); the key
 * keeps its old value. The store is shared within one PID namespace.
 *
 * Secrets. A key that the key catalogue marks secret (the SIM PIN
 * settings, the APN passwords: varstore_key_is_secret) is kept in a file
 * of mode 0600, readable by root alone; every other key is 0644. The store
 * directory itself is 0755, so any program may read the other keys. A
 * firmware program that reads the store as another user gets no secret:
 * its read fails (-1) and its default stands; it is meant to be given
 * none, and the programs that need one (the connection manager, auto_apn,
 * 3g-action) run as root. open_varstore puts a secret written before at
 * mode 0600 too.
 *
 * Reads. A key's file never changes once it has its name. A value of less
 * than SMALL_VALUE bytes, every int and most strings, comes whole in one
 * read into a small bounce buffer on the stack and is copied only then, so
 * a failed read leaves the caller's default in place: an open, a read and
 * a close. A longer one's size comes from fstat, and it is read straight
 * into the caller's buffer. A string cut to the reader's capacity is
 * terminated within it.
 *
 * Budgets: nothing thread-local and no heap; no function needs more than
 * about 3 KiB of stack (a caller may run on a 32 KiB thread stack: the
 * directory listing's buffer is the largest), and every path is at most
 * STORE_PATH_MAX bytes: a VARSTORE_DIR longer than DIR_MAX (227 bytes)
 * makes open_varstore fail.
 */
#define _GNU_SOURCE
#include "varstore.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#define MAX_HANDLES 64
#define DEFAULT_DIR "/var/varstore"
/* Longest value the store keeps; larger writes are refused. */
#define MAX_VALUE 65536
/* Values up to this size are read through a bounce buffer on the stack. */
#define SMALL_VALUE 256
/* Longest path the store builds, terminator included. */
#define STORE_PATH_MAX 256
/* ".%08x.%u.XXXXXX": a dot, the key, a dot, a PID of up to 10 digits, a dot
 * and mkostemp's six characters. */
#define TEMP_NAME_MAX 27
/* Longest store directory: room for "/", the longest name and the NUL. */
#define DIR_MAX (STORE_PATH_MAX - 1 - TEMP_NAME_MAX - 1)
/* A temporary file older than this (seconds) belongs to no running write. */
#define TEMP_MAX_AGE 600
/* Keys with this bit describe the running modem and are not fsynced. */
#define STATUS_KEY_BIT 0x80000000u
/* The directory listing's buffer (a key's entry takes 32 bytes), and a
 * bound on the listing calls of one open (a directory of many thousands). */
#define LIST_BUFFER    2048
#define MAX_LIST_CALLS 4096

static struct {
  int used;
  char dir[DIR_MAX + 1];
} handles[MAX_HANDLES];

static int is_status_key(uint32_t key) { return (key & STATUS_KEY_BIT) != 0; }

/* secret_keys.cpp: 1 for a key the catalogue marks secret. */
int varstore_key_is_secret(uint32_t key);

static mode_t key_mode(uint32_t key) {
  return varstore_key_is_secret(key) ? 0600 : 0644;
}

/* A key's file name ("801e0e00") as its key; 0 for any other name. */
static int key_of_name(const char *name, uint32_t *key) {
  uint32_t v = 0;
  for (int i = 0; i < 8; ++i) {
    const char c = name[i];
    if (c >= '0' && c <= '9')
      v = v * 16 + (uint32_t)(c - '0');
    else if (c >= 'a' && c <= 'f')
      v = v * 16 + (uint32_t)(c - 'a' + 10);
    else
      return 0;
  }
  if (name[8] != '\0') return 0;
  *key = v;
  return 1;
}

/* A secret written before it was kept so (or by another store) is made
 * readable by root alone. */
static void protect_secret(int dir_fd, const char *name) {
  uint32_t key = 0;
  if (!key_of_name(name, &key) || !varstore_key_is_secret(key)) return;
  struct stat st;
  if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode) || (st.st_mode & 077) == 0)
    return;
  fchmodat(dir_fd, name, 0600, 0);
}

/* The store directory, opened for listing, when this process may create and
 * remove files in it; -1 otherwise. */
static int open_usable_dir(const char *path) {
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (access(path, R_OK | W_OK | X_OK) == 0) return fd;
  close(fd);
  return -1;
}

/* Opens the store directory, creating it and its parents when missing. */
static int open_store_dir(const char *dir) {
  /* The common case: the store is there already. */
  int fd = open_usable_dir(dir);
  if (fd >= 0) return fd;
  char path[STORE_PATH_MAX];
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
  return open_usable_dir(path);
}

static int is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

/* A temporary file's name: ".KEY.PID.XXXXXX" (PID > 0 stored in *pid), or
 * ".KEY.XXXXXX" from a writer that did not record its PID (*pid = 0). */
static int temp_name_pid(const char *name, pid_t *pid) {
  if (name[0] != '.') return 0;
  for (int i = 1; i <= 8; ++i)
    if (!is_hex_digit(name[i])) return 0;
  if (name[9] != '.') return 0;
  const char *p = name + 10;
  unsigned long v = 0;
  int digits = 0;
  while (*p >= '0' && *p <= '9' && digits < 10) {
    v = v * 10 + (unsigned long)(*p - '0');
    ++p;
    ++digits;
  }
  *pid = (digits > 0 && *p == '.' && v > 0 && v <= 0x7fffffffUL) ? (pid_t)v : 0;
  return 1;
}

static int writer_gone(pid_t pid) {
  return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

/* A directory entry as the kernel's getdents64 lays it out. */
struct dir_entry {
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[];
};

static int stale_temporary(int dir_fd, const char *name, time_t now) {
  pid_t pid = 0;
  if (!temp_name_pid(name, &pid)) return 0;
  if (writer_gone(pid)) return 1;
  struct stat st;
  return fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         now - st.st_mtime > TEMP_MAX_AGE;
}

/* Removes the temporary files of writers that died before their rename.
 * The directory is listed with getdents64 into a buffer on the stack:
 * opendir would take its buffer from the heap on every open. */
static void remove_dead_temporaries(int dir_fd) {
  char buffer[LIST_BUFFER] __attribute__((aligned(8)));
  const time_t now = time(NULL);
  for (int calls = 0; calls < MAX_LIST_CALLS; ++calls) {
    const long got = syscall(SYS_getdents64, dir_fd, buffer, sizeof buffer);
    if (got <= 0) return;
    for (long at = 0; at < got;) {
      const struct dir_entry *e = (const struct dir_entry *)(buffer + at);
      if (e->reclen == 0) return;
      at += e->reclen;
      if (stale_temporary(dir_fd, e->name, now))
        unlinkat(dir_fd, e->name, 0);
      else
        protect_secret(dir_fd, e->name);
    }
  }
}

/* The directory this process last swept, and a flag that lets one thread
 * at a time look at it and sweep. The sweep is once per process start (a
 * dead writer's temporary file is found by the next program that opens the
 * store, and the store's own writers remove theirs), not once per open:
 * the library opens the store for every AT exchange. */
static struct {
  int busy;
  char dir[DIR_MAX + 1];
} swept;

/* Sweeps `dir` when this process has not swept it yet. A thread that finds
 * another one sweeping goes on without waiting: the sweep is under way. */
static void sweep_once(const char *dir, size_t n, int dir_fd) {
  int expected = 0;
  if (!__atomic_compare_exchange_n(&swept.busy, &expected, 1, 0,
                                   __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
    return;
  if (memcmp(swept.dir, dir, n + 1) != 0) {
    remove_dead_temporaries(dir_fd);
    memcpy(swept.dir, dir, n + 1);
  }
  __atomic_store_n(&swept.busy, 0, __ATOMIC_RELEASE);
}

/* True when this process has swept `dir` before: the store is there. */
static int swept_before(const char *dir, size_t n) {
  int expected = 0;
  if (!__atomic_compare_exchange_n(&swept.busy, &expected, 1, 0,
                                   __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
    return 0;
  const int same = memcmp(swept.dir, dir, n + 1) == 0;
  __atomic_store_n(&swept.busy, 0, __ATOMIC_RELEASE);
  return same;
}

int open_varstore(int a, int b) {
  (void)a;
  (void)b;
  const char *dir = getenv("VARSTORE_DIR");
  if (dir == NULL || dir[0] == '\0') dir = DEFAULT_DIR;
  const size_t n = strlen(dir);
  if (n > DIR_MAX) return -1;
  /* A store this process has opened and swept before costs one check that
   * it is still there and usable; any other is opened (created when
   * missing) and swept. */
  if (!swept_before(dir, n) || access(dir, R_OK | W_OK | X_OK) != 0) {
    const int dir_fd = open_store_dir(dir);
    if (dir_fd < 0) return -1;
    sweep_once(dir, n, dir_fd);
    close(dir_fd);
  }
  for (int h = 0; h < MAX_HANDLES; ++h) {
    int expected = 0;
    if (!__atomic_compare_exchange_n(&handles[h].used, &expected, 1, 0,
                                     __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
      continue;
    memcpy(handles[h].dir, dir, n + 1);
    return h;
  }
  return -1;
}

static int valid_handle(int handle) {
  return handle >= 0 && handle < MAX_HANDLES &&
         __atomic_load_n(&handles[handle].used, __ATOMIC_ACQUIRE);
}

int close_varstore(int handle) {
  if (!valid_handle(handle)) return -1;
  __atomic_store_n(&handles[handle].used, 0, __ATOMIC_RELEASE);
  return 0;
}

static int key_path(int handle, uint32_t key, char *out, size_t size) {
  if (!valid_handle(handle)) return -1;
  int n = snprintf(out, size, "%s/%08x", handles[handle].dir, (unsigned)key);
  return (n < 0 || (size_t)n >= size) ? -1 : 0;
}

/* Reads exactly `size` bytes from the file's start unless it ends first:
 * the count read, or -1 on an error. */
static ssize_t pread_all(int fd, char *out, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t r = pread(fd, out + got, size - got, (off_t)got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += (size_t)r;
  }
  return (ssize_t)got;
}

/* The value's last byte, to tell whether a value cut short is a string. */
static int last_byte(int fd, size_t size, char *out) {
  for (;;) {
    ssize_t r = pread(fd, out, 1, (off_t)(size - 1));
    if (r < 0 && errno == EINTR) continue;
    return r == 1 ? 0 : -1;
  }
}

/* A value that a single read took whole (`size` bytes in `small`) goes to
 * the reader's buffer; the copy on the stack is wiped. */
static int take_small(char *small, size_t size, void *buffer, int length) {
  const size_t n = size < (size_t)length ? size : (size_t)length;
  memcpy(buffer, small, n);
  /* A string cut to the reader's capacity still arrives terminated. */
  if (n < size && small[size - 1] == '\0') ((char *)buffer)[n - 1] = '\0';
  /* The value may be a secret (the SIM PIN): no copy of it stays behind
   * in the caller's stack. */
  explicit_bzero(small, size);
  return (int)n;
}

static int read_value(int fd, void *buffer, int length) {
  /* Most values (every int, most strings) are shorter than the bounce
   * buffer: one read takes them whole, since a read of a regular file
   * stops short only at its end. */
  char small[SMALL_VALUE];
  ssize_t first;
  do {
    first = read(fd, small, sizeof small);
  } while (first < 0 && errno == EINTR);
  if (first < 0) return -1;
  if ((size_t)first < sizeof small) {
    if (first == 0) return 0;
    return take_small(small, (size_t)first, buffer, length);
  }
  explicit_bzero(small, sizeof small);
  /* A longer value: its size from fstat, read from its start. */
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  if (st.st_size > MAX_VALUE) return -1;
  const size_t size = (size_t)st.st_size;
  size_t n = size < (size_t)length ? size : (size_t)length;
  char last = 1;
  if (n < size && last_byte(fd, size, &last) != 0) return -1;
  if (n <= sizeof small) {
    /* Cut to a small reader's buffer: bounced, so that a failed read
     * leaves the caller's default in place. */
    const ssize_t got = pread_all(fd, small, n);
    if (got <= 0) return (int)got;
    memcpy(buffer, small, (size_t)got);
    explicit_bzero(small, (size_t)got);
    n = (size_t)got;
  } else {
    const ssize_t got = pread_all(fd, buffer, n);
    if (got <= 0) return (int)got;
    if ((size_t)got < n) {
      /* Shorter than its size said: not written by this store. Take what
       * is there as the value. */
      n = (size_t)got;
      last = 1;
    }
  }
  if (n < size && last == '\0') ((char *)buffer)[n - 1] = '\0';
  return (int)n;
}

int read_varstore(int handle, uint32_t key, void *buffer, int length,
                  int flag) {
  (void)flag;
  char path[STORE_PATH_MAX];
  if (buffer == NULL || length <= 0) return -1;
  if (key_path(handle, key, path, sizeof path) != 0) return -1;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : -1;
  const int n = read_value(fd, buffer, length);
  close(fd);
  return n;
}

/* Puts a rename or an unlink in the directory on the medium. File systems
 * that cannot fsync a directory (EINVAL) keep their entries some other way. */
static int sync_dir(const char *dir) {
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int rc = fsync(fd);
  if (rc != 0 && errno == EINVAL) rc = 0;
  close(fd);
  return rc;
}

static int write_all(int fd, const char *p, size_t left) {
  while (left > 0) {
    ssize_t w = write(fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return -1;
    p += w;
    left -= (size_t)w;
  }
  return 0;
}

int write_varstore(int handle, uint32_t key, const void *buffer, int length,
                   int flag) {
  (void)flag;
  char path[STORE_PATH_MAX];
  char tmp[STORE_PATH_MAX];
  if (buffer == NULL || length < 0 || length > MAX_VALUE) return -1;
  if (key_path(handle, key, path, sizeof path) != 0) return -1;
  const char *dir = handles[handle].dir;
  int n = snprintf(tmp, sizeof tmp, "%s/.%08x.%u.XXXXXX", dir, (unsigned)key,
                   (unsigned)getpid());
  if (n < 0 || (size_t)n >= sizeof tmp) return -1;
  int fd = mkostemp(tmp, O_CLOEXEC);
  if (fd < 0) return -1;
  const int durable = !is_status_key(key);
  if (write_all(fd, buffer, (size_t)length) != 0 ||
      fchmod(fd, key_mode(key)) != 0 || (durable && fsync(fd) != 0)) {
    close(fd);
    unlink(tmp);
    return -1;
  }
  if (close(fd) != 0 || rename(tmp, path) != 0) {
    unlink(tmp);
    return -1;
  }
  return durable ? sync_dir(dir) : 0;
}

int unset_varstore(int handle, uint32_t key) {
  char path[STORE_PATH_MAX];
  if (key_path(handle, key, path, sizeof path) != 0) return -1;
  if (unlink(path) != 0) return errno == ENOENT ? 0 : -1;
  return is_status_key(key) ? 0 : sync_dir(handles[handle].dir);
}
