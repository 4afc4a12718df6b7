// Modem reset and the link helpers of the connection manager: two modems
// that must be reset before a new connection, the check that the two port
// links name the same device, the wait for the backup link to stop, and the
// small state files other firmware programs keep.
#include "bringup/helpers.h"
#include "bringup/steps.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/exchange.h"
#include "core/files.h"
#include "core/textfile.h"
#include "core/platform.h"
#include "core/reply.h"
#include "core/store.h"
#include "core/text.h"
#include "lib_3g.h"

namespace lib3g {
namespace {

// Bytes read from a state file; each holds one short figure or word.
constexpr size_t kStateFileBytes = 128;

constexpr const char kResetProbe[] = "AT\r";
constexpr int kResetProbes = 5;
constexpr const char kResetTrace[] = "/tmp/abc";

// How the modem must be handled before a new connection.
enum class ResetKind {
  kStopAndReset,  // stop the link, then ask the modem to reset itself
  kStopOnly,      // stop the link
};

struct ResetRow {
  UsbId id;
  ResetKind kind;
};

constexpr ResetRow kResetRows[] = {
    // Sony Ericsson: reset by its own "AT*E2RESET" once it answers.
    {modem::kSonyEricssonD0cf, ResetKind::kStopAndReset},
    {modem::kLgVl600, ResetKind::kStopOnly},
};

constexpr int kBackupWaitRounds = 20;

// Reads at most capacity - 1 bytes of a small file into buffer, terminated.
bool read_small_file(const char *path, char *buffer, size_t capacity) {
  TextFile f(path);
  if (!f.ok()) return false;
  const size_t n = f.read(buffer, capacity - 1);
  buffer[n] = '\0';
  return true;
}

// Replaces the reset trace with "result=" and the probe's reply.
void write_reset_trace(std::string_view reply) {
  write_text_file(kResetTrace, {"result=", reply, "\n"});
}

// Probes the modem until it answers "OK", then has the firmware's AT sender
// ask it to reset itself in the background.
void probe_and_reset() {
  for (int probe = 0; probe < kResetProbes; ++probe) {
    // Not ask(): the trace keeps the reply as the modem sent it, with any
    // unsolicited report in it, so the exchange is run by hand and the reply
    // taken for judging only after the trace is written.
    char reply[LIB3G_REPLY_SIZE];
    std::memset(reply, 0, sizeof reply);
    at("/dev/modem2", kResetProbe, reply, 1, 0);
    write_reset_trace(view_of(reply, sizeof reply));
    // "\r\nOK\r\n"
    if (!ReplyView(take_reply(reply, kResetProbe)).ok_anywhere()) continue;
    run_command("send_ATcmd /dev/modem2 'AT*E2RESET'&");
    sleep_s(4);
    return;
  }
}

}  // namespace

int send_command(const char *port, const char *command) {
  char reply[LIB3G_REPLY_SIZE];
  return ask(port, command, reply, Wait{1, 0}).count;
}

bool read_word_file(const char *path, char *word, size_t capacity) {
  if (word == nullptr || capacity == 0) return false;
  word[0] = '\0';
  char text[kStateFileBytes];
  if (!read_small_file(path, text, sizeof text)) return false;
  std::string_view view = view_of(text, sizeof text);
  const std::string_view found = scan_word(view);
  if (found.empty()) return false;
  // Like "%15s": a longer word is cut, never written past the buffer.
  copy_out(word, capacity, found);
  return true;
}

// "/var/run/backup_status": "0\n" once the backup link has stopped.
int backup_status() {
  int status = 0;
  (void)read_int_file("/var/run/backup_status", status);
  return status;
}

}  // namespace lib3g

using lib3g::UsbId;

extern "C" {

int reset_modem(void) {
  const UsbId id = lib3g::attached_usb_id();
  for (const lib3g::ResetRow &row : lib3g::kResetRows) {
    if (row.id != id) continue;
    lib3g::run_command("3g-action stop");
    lib3g::sleep_s(2);
    switch (row.kind) {
      case lib3g::ResetKind::kStopAndReset:
        lib3g::probe_and_reset();
        break;
      case lib3g::ResetKind::kStopOnly:
        break;
    }
    break;
  }
  return 0;
}

}  // extern "C"

namespace lib3g {

// The hot-plug handler links "/var/dev/modem" and "/var/dev/modem2" to the
// modem's tty nodes ("/var/dev/modem -> /dev/ttyUSB0"); the firmware's "ls"
// pipelines leave the node names in "/var/config/modem" and
// "/var/config/modem2" (the redirection made safe by run_into_file).
int modem_link_check() {
  lib3g::run_into_file(
      "ls -al /var/dev/modem |/bin/awk '{print $11}' |cut -d '/' -f3",
      "/var/config/modem");
  lib3g::run_into_file(
      "ls -al /var/dev/modem2 |/bin/awk '{print $11}' |cut -d '/' -f3",
      "/var/config/modem2");
  char primary[LIB3G_IFNAME_MAX + 1];
  char secondary[LIB3G_IFNAME_MAX + 1];
  const bool have_primary =
      lib3g::read_word_file("/var/config/modem", primary, sizeof primary);
  const bool have_secondary =
      lib3g::read_word_file("/var/config/modem2", secondary, sizeof secondary);
  // Two missing links do not name the same device.
  if (!have_primary && !have_secondary) return -1;
  return lib3g::view_of(primary, sizeof primary)
      .compare(lib3g::view_of(secondary, sizeof secondary));
}

}  // namespace lib3g

extern "C" {

int check_modem_link(void) { return lib3g::modem_link_check(); }

int wait_backup_3g_to_stop(void) {
  for (int round = 0; round < lib3g::kBackupWaitRounds; ++round) {
    lib3g::sleep_s(1);
    if (lib3g::backup_status() == 0) break;
  }
  return 0;
}

int get_3g_backup_status(void) { return lib3g::backup_status(); }

int get_3g_link_status(int handle) {
  return lib3g::store_read_int(handle, KEY_3G_LINK_STATUS, 0);
}

// "/var/config/3g_error": the last 3G error, "3\n".
int get_3g_err_code(void) {
  int code = 0;
  (void)lib3g::read_int_file("/var/config/3g_error", code);
  return code;
}

// "/var/run/3g_ifname": the interface of the 3G link, "ppp0\n".
int get_3g_ifname(char *name) {
  if (name == nullptr) return -1;
  char word[LIB3G_IFNAME_MAX + 1];
  if (!lib3g::read_word_file("/var/run/3g_ifname", word, sizeof word))
    return -1;
  lib3g::copy_out(name, sizeof word, lib3g::view_of(word, sizeof word));
  return 0;
}

int get_3g_network_type(void) { return 0; }

char *my_ntoa(uint32_t address) {
  struct in_addr a;
  a.s_addr = address;
  return inet_ntoa(a);
}

uint32_t my_aton(const char *text) {
  if (text == nullptr) return 0;
  struct in_addr a;
  if (inet_aton(text, &a) == 0) return 0;
  return a.s_addr;
}

}  // extern "C"
