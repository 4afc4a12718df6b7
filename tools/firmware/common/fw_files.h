// What every firmware program shares: the file-system root it works under
// and the writes that a reader in another process sees whole or not at all.
// Plain C library calls only: no heap, no C++ runtime.
#ifndef LIB3G_FW_FILES_H
#define LIB3G_FW_FILES_H

#include <cstddef>

namespace fw {

// The longest path a tool builds: the root (at most
// lib3g::tooling::kMaxRootLength) and a fixed router path.
inline constexpr size_t kPathSize = 256;

// Exit status of every program for a bad command line or an unusable root.
inline constexpr int kExitUsage = 2;

// LIB3G_ROOT as 3gctl judges it (lib3g::tooling::usable_root): "" when
// unset or empty. nullptr (the reason named on standard error) when the
// value is no plain path or names no directory; the program must then stop
// with kExitUsage and touch nothing.
const char *take_root(const char *tool);

// root + path into out[kPathSize]; false when it does not fit.
bool rooted(const char *root, const char *path, char (&out)[kPathSize]);

// Replaces path with data through a temporary file beside it (a new file
// made with O_EXCL under an unpredictable name, mode `mode` whatever the
// umask) and a rename: a link or a file planted at path is replaced, never
// followed or written through.
bool write_atomic(const char *path, const char *data, size_t size,
                  unsigned mode = 0644);

// Makes path a symbolic link to target through a temporary link beside it
// and a rename, replacing what was there.
bool symlink_atomic(const char *target, const char *path);

// Reads the target of the symbolic link path into out[capacity]
// (terminated); false when path is no link or the target does not fit.
bool read_link(const char *path, char *out, size_t capacity);

// Creates the directory path and its parents (mode 0755), as "mkdir -p".
bool make_dirs(const char *path);

}  // namespace fw

#endif  // LIB3G_FW_FILES_H
