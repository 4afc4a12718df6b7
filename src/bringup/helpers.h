// Internals of the bring-up helpers shared by the readiness check, the
// preferred-mode command and the reset and link helpers (and by 3gctl).
#ifndef LIB3G_BRINGUP_HELPERS_H
#define LIB3G_BRINGUP_HELPERS_H

#include <cstddef>

#include "device/families.h"

namespace lib3g {

// One AT exchange whose reply nobody reads ("AT+CFUN=1\r" and the like):
// a cleared reply buffer of its own and a 1 s wait. Returns what the
// exchange returns.
int send_command(const char *port, const char *command);

// The command that selects preferred network mode `mode` on the modem `id`.
struct PreferModeCommand {
  const char *port;
  const char *command;
};

// Finds the family of `id` (first matching row wins) and its command for
// `mode`. False when the family is unknown or has no command for the mode.
[[nodiscard]] bool prefer_mode_command(UsbId id, int mode,
                                       PreferModeCommand &out);

// Reads the first blank-separated word of a small state file into
// word[capacity], at most capacity - 1 characters, as "%15s" does for a
// 16-byte buffer. False (word empty) when the file cannot be opened or
// holds no word.
bool read_word_file(const char *path, char *word, size_t capacity);

}  // namespace lib3g

#endif  // LIB3G_BRINGUP_HELPERS_H
