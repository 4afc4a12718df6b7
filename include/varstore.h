/*
 * The firmware's configuration store: one value per 32-bit key, shared by
 * every process of the router. Values are raw bytes; ints are 4 bytes in the
 * machine's byte order, strings are stored with their terminator.
 *
 * The store lives in the directory named by VARSTORE_DIR (default
 * /var/varstore, at most 227 bytes), one file per key. A write replaces the
 * value atomically, so a reader in another process sees the old or the new
 * value, never a mix, even when the writer is killed. A setting (a key
 * without bit 0x80000000) is on the medium when its write returns and
 * survives a power cut; a status key (bit 0x80000000 set) is not synced and
 * may read as holding nothing after one.
 *
 * A key that lib_3g's key catalogue marks secret (the SIM PIN settings, the
 * APN passwords) is kept in a file of mode 0600: a program reading the
 * store as another user than root gets no value for it (its read fails and
 * its default stands). Every other key is readable by every program.
 *
 * This header compiles as C99 and as C++.
 */
#ifndef VARSTORE_H
#define VARSTORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Both arguments are 0. Returns a handle, negative on failure (among them a
 * store directory that cannot be made or is too long). Removes temporary
 * files left by writers that died. */
int open_varstore(int a, int b);
/* Copies at most length bytes of the key's value into buffer. Returns the
 * number of bytes copied, 0 when the key holds nothing (buffer untouched),
 * -1 on error (a failed read of a value of up to 256 bytes leaves the buffer
 * untouched). A value that does not fit is cut to length bytes and, when it
 * is a string, terminated within them. */
int read_varstore(int handle, uint32_t key, void *buffer, int length, int flag);
/* Stores length bytes from buffer under key (at most 65536). 0 on success,
 * -1 on error: the key then holds its old value, or the new one when only
 * the final sync of the directory failed. */
int write_varstore(int handle, uint32_t key, const void *buffer, int length,
                   int flag);
/* Releases the handle. 0 on success, -1 for an unknown handle. */
int close_varstore(int handle);

/* Not part of the firmware's interface: removes a key (used by the varstore
 * command). 0 on success or when the key held nothing, -1 on error. */
int unset_varstore(int handle, uint32_t key);

#ifdef __cplusplus
}
#endif

#endif /* VARSTORE_H */
