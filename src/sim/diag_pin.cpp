// usb_pin_control: the PIN of some CDMA modems (market profiles 19 and 23)
// goes in over the modem's diagnostic channel rather than by AT command.
// The USB serial drivers are unloaded, the firmware's `modem` tool sends
// the frames to the modem's diagnostic interface, the drivers come back and
// a test call shows whether the modem now takes data calls. Two modems of
// vendor 0x1edf answer their own AT PIN queries instead.
#include "sim/diag_pin.h"

#include <sys/wait.h>
#include <syslog.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/exchange.h"
#include "core/files.h"
#include "core/log_texts.h"
#include "core/market_profiles.h"
#include "core/platform.h"
#include "core/states.h"
#include "core/store.h"
#include "core/text.h"
#include "core/textfile.h"
#include "lib_3g.h"
#include "lib_3g_tooling.h"
#include "sim/parse.h"
#include "sim/pin_guard.h"
#include "sim/pin.h"
#include "sim/pin_status.h"
#include "status/queries.h"

namespace lib3g {

constexpr DiagGroup kDiagGroups[] = {
    {.name = DiagGroupName::kA,
     .ids = {modem::kAnydataAdu300},
     .interface = 0x04,
     .frames = {.first = "d200007bfc7e",
                .prefix = "d20100",
                .suffix = "7d5dfb7e",
                .last = "d200007bfc7e"},
     .frames_anydata_cdma = {.first = "d200007bfc7e",
                             .prefix = "d20100",
                             .suffix = "7d5dfb7e",
                             .last = "d200007bfc7e"},
     .block_fill = "ff",
     .unload_rounds = true,
     .log_rounds = true,
     .before_frames = {},
     .after_frames = {"rmmod option", "rmmod usbserial", "modprobe option"},
     .frame_pause_s = 2,
     .reload_pause_s = 2,
     .redial_pause_s = 2,
     .hangup_pause_s = 2,
     .settle_pause_s = 5},
    {.name = DiagGroupName::kB,
     .ids = {modem::kAnydataAdu635wa, modem::kWetelecomWmd200a},
     .interface = 0x06,
     .frames = {.first = "d200007bfc7e",
                .prefix = "d20100",
                .suffix = "7d5dfb7e",
                .last = "d200007bfc7e"},
     .frames_anydata_cdma = {.first = "cf0300f9ac7e",
                             .prefix = "d20100",
                             .suffix = "d56c7e",
                             .last = "cf0100499f7e"},
     .block_fill = "ff",
     .unload_rounds = true,
     .log_rounds = false,
     .before_frames = {},
     .after_frames = {"rmmod option", "rmmod usbserial", "modprobe option"},
     .frame_pause_s = 2,
     .reload_pause_s = 0,
     .redial_pause_s = 4,
     .hangup_pause_s = 1,
     .settle_pause_s = 0},
    // Its PIN block is padded with zero bytes, and the drivers go before
    // the frames are sent.
    {.name = DiagGroupName::kC,
     .ids = {modem::kCmotechCnu680},
     .interface = 0x04,
     .frames = {.first = "cc004d6c7e",
                .prefix = "8d0104",
                .suffix = "0d977e",
                .last = "63e5a17e"},
     .frames_anydata_cdma = {.first = "cc004d6c7e",
                             .prefix = "8d0104",
                             .suffix = "0d977e",
                             .last = "63e5a17e"},
     .block_fill = "00",
     .unload_rounds = false,
     .log_rounds = false,
     .before_frames = {"rmmod option", "rmmod option", "rmmod usbserial"},
     .after_frames = {"modprobe option"},
     .frame_pause_s = 0,
     .reload_pause_s = 0,
     .redial_pause_s = 4,
     .hangup_pause_s = 1,
     .settle_pause_s = 0},
};

const DiagGroup *diag_group(UsbId id) {
  if (id == UsbId{0, 0}) return nullptr;
  for (const DiagGroup &group : kDiagGroups)
    if (in_table(group.ids, id)) return &group;
  return nullptr;
}

bool pin_block(std::string_view pin, std::string_view fill,
               char (&block)[kPinBlockSize]) {
  block[0] = '\0';
  if (!usable_pin(pin) || fill.size() != 2) return false;
  BoundedWriter w(block, sizeof block);
  for (size_t i = 0; i < kPinMaxDigits; ++i) {
    if (i < pin.size())
      w.append_format("%02x", static_cast<unsigned>(pin[i]));
    else
      w.append(fill);
  }
  return !w.truncated();
}

namespace {

constexpr char kDial[] = "ATD#777\r";
constexpr char kHangUp[] = "ATH\r";
constexpr char kDriverFile[] = "/tmp/driver";
// grep's status: 1 once usbserial is no longer a loaded module. The status
// goes to "/tmp/driver" as the firmware's "echo $? > /tmp/driver" put it
// ("1\n"), written by the library through a private file renamed into
// place: the shell's redirection would follow a link planted there.
constexpr char kDriverCheck[] = "grep -q '^usbserial ' /proc/modules";

void check_driver() {
  const int status = run_command(kDriverCheck);
  if (status < 0 || !WIFEXITED(status)) return;
  char line[8];
  BoundedWriter(line, sizeof line).append_format("%d\n", WEXITSTATUS(status));
  (void)write_text_file(kDriverFile, line);
}
constexpr int kUnloadRounds = 6;

// The vendor 0x1edf queries: the first on "/dev/modem", the repeats on
// "/dev/modem2", this many in all, one second apart.
constexpr int kVendorQueryTries = 5;
constexpr unsigned kVendorQueryPauseSeconds = 1;
constexpr int kSignalTries = 5;

void sleep_if(unsigned seconds) {
  if (seconds > 0) sleep_s(seconds);
}

struct CallTest {
  bool answered;   // the dial exchange did not fail
  bool connected;  // the dial reply carries "CONNECT"
};

// Dials the packet-data number and hangs up again; a "CONNECT" means the
// modem takes data calls, so its PIN is no obstacle.
CallTest dial_and_hang_up(unsigned pause_before_hangup,
                          unsigned pause_after_hangup, bool stop_on_failure) {
  char reply[LIB3G_REPLY_SIZE];
  const Answer dial = ask(kPrimaryPort, kDial, reply, kSimWait);
  CallTest test{!dial.failed(), false};
  if (test.answered) test.connected = call_connected(dial.reply);
  if (!test.answered && stop_on_failure) return test;
  sleep_if(pause_before_hangup);
  (void)ask(kPrimaryPort, kHangUp, reply, kSimWait);
  sleep_if(pause_after_hangup);
  return test;
}

CallTest first_call_test() { return dial_and_hang_up(0, 1, true); }

bool driver_is_gone() {
  TextFile f(kDriverFile);
  if (!f.ok()) return false;
  char line[16] = {};
  const bool read = f.gets(line, sizeof line);
  return read && take_until(view_of(line, sizeof line), " \r\n") == "1";
}

// Unloads the USB serial drivers until the kernel no longer lists
// usbserial, a few rounds at most. A stale "/tmp/driver" is cleared first so
// that an old status is never taken for this round's; the last check's
// status stays behind for the firmware programs that read it.
void unload_drivers(bool log_rounds) {
  (void)remove_file(kDriverFile);
  for (int round = 0; round < kUnloadRounds; ++round) {
    if (log_rounds)
      log_line(LOG_USER | LOG_INFO, log_text::kDriverUnloadRound,
               log_text::kDriverUnloadRoundLine);
    (void)run_command("rmmod option");
    (void)run_command("rmmod usbserial");
    check_driver();
    if (driver_is_gone()) break;
  }
}

void run_all(const ShortList<const char *, 3> &commands) {
  for (const char *command : commands) (void)run_command(command);
}

// Hands one frame to the `modem` tool. Every part of the command line is
// fixed text or hex built here: the USB ID and interface as numbers, the
// frames from the group table, the PIN only as its hex block.
void send_frame(UsbId id, int interface, const char *frame,
                const char *block = "", const char *suffix = "") {
  char command[256] = {};
  BoundedWriter w(command, sizeof command);
  w.append_format("modem -v 0x%04x -p 0x%04x -m 0x%02x -M %s%s%s",
                  static_cast<unsigned>(id.vendor) & 0xffffu,
                  static_cast<unsigned>(id.product) & 0xffffu,
                  static_cast<unsigned>(interface) & 0xffu, frame, block,
                  suffix);
  if (!w.truncated()) (void)run_command(command);
}

int diag_pin_entry(int handle, const DiagGroup &group, int profile, UsbId id) {
  const CallTest before = first_call_test();
  if (!before.answered) return kSimUndetermined;
  if (!before.connected) {
    if (group.unload_rounds) unload_drivers(group.log_rounds);
    char block[kPinBlockSize] = {};
    (void)append_pin_block(handle, block);
    const DiagFrames &frames = profile == kProfileAnydataCdma
                                   ? group.frames_anydata_cdma
                                   : group.frames;
    run_all(group.before_frames);
    send_frame(id, group.interface, frames.first);
    sleep_if(group.frame_pause_s);
    send_frame(id, group.interface, frames.prefix, block, frames.suffix);
    sleep_if(group.frame_pause_s);
    send_frame(id, group.interface, frames.last);
    sleep_if(group.frame_pause_s);
    tooling::wipe_secret(block, sizeof block);
    run_all(group.after_frames);
    sleep_if(group.reload_pause_s);
    sleep_if(group.redial_pause_s);
    const CallTest after = dial_and_hang_up(1, group.hangup_pause_s, false);
    sleep_if(group.settle_pause_s);
    store_write_int(handle, KEY_3G_ERROR_CODE, error_code::kNone);
    store_write_int(handle, KEY_3G_STATE, bringup_state::kDone);
    return after.connected ? kSimReady : kSimError;
  }
  store_write_int(handle, KEY_3G_STATE, bringup_state::kDone);
  return kSimReady;
}

// Asks the query on "/dev/modem", then on "/dev/modem2" while the exchange
// fails or the answer is undetermined, a bounded number of times.
int ask_vendor(int handle, const char *command, int (*judge)(ReplyView)) {
  const char *port = kPrimaryPort;
  char reply[LIB3G_REPLY_SIZE];
  for (int attempt = 0; attempt < kVendorQueryTries; ++attempt) {
    if (attempt > 0) sleep_s(kVendorQueryPauseSeconds);
    const Answer answer = ask(port, command, reply, kSimWait);
    if (!answer.failed()) {
      // An R-UIM that waits for its PUK: the open enters no PIN.
      if (mentions_puk(answer.reply)) {
        (void)publish_lock(handle, {kSimPinNeeded, SimAsks::kPuk});
        return kSimPinNeeded;
      }
      const int state = judge(answer.reply);
      if (state != kSimUndetermined) return state;
    }
    port = kSecondaryPort;
  }
  return kSimUndetermined;
}

int vendor_pin(int handle, UsbId id) {
  if (id == modem::kAirplusMcd650 ||
      (id == modem::kAirplusMcd800 &&
       usb_list_carries(id, "Data Interface") == 1))
    return ask_vendor(handle, "AT*SKT*PIN?\r", classify_vendor_skt_pin);
  if (id != modem::kAirplusMcd800) return kSimUndetermined;
  const CallTest test = first_call_test();
  if (!test.answered) return kSimUndetermined;
  if (test.connected) {
    store_write_int(handle, KEY_3G_STATE, bringup_state::kDone);
    return kSimReady;
  }
  return ask_vendor(handle, "AT$RWPIN\r", classify_rwpin);
}

void wait_for_signal(const ModemContext &c) {
  for (int attempt = 0; attempt < kSignalTries; ++attempt) {
    if (signal_strength(c, Wait{1, 0}) > 0) return;
    sleep_s(1);
  }
}

}  // namespace
}  // namespace lib3g

namespace lib3g {

int diag_pin_control(const ModemContext &c) {
  const int handle = c.handle;
  const int profile = c.profile;
  const lib3g::UsbId id = c.stored_usb;
  int result = lib3g::kSimUndetermined;
  if (const lib3g::DiagGroup *group = lib3g::diag_group(id))
    result = lib3g::diag_pin_entry(handle, *group, profile, id);
  else if (id.vendor == lib3g::vendor::kAirplus)
    result = lib3g::vendor_pin(handle, id);
  lib3g::wait_for_signal(c);
  return result;
}

}  // namespace lib3g

extern "C" {

int usb_pin_control(void) {
  lib3g::OwnStore store;
  if (!store.ok()) return -1;
  return lib3g::diag_pin_control(lib3g::modem_context(store.handle()));
}

}  // extern "C"

namespace lib3g {

char *append_pin_block(int handle, char *out) {
  char pin[16] = {};
  lib3g::store_read_str(handle, KEY_PIN_CODE, pin, sizeof pin);
  const lib3g::UsbId id = lib3g::stored_usb_id(handle);
  if (out == nullptr) return out;
  const lib3g::DiagGroup *group = lib3g::diag_group(id);
  char block[lib3g::kPinBlockSize];
  if (lib3g::pin_block(lib3g::view_of(pin, sizeof pin),
                       group ? group->block_fill : "ff", block)) {
    // The caller's buffer holds its text plus room for the block.
    const size_t used = std::strlen(out);
    lib3g::BoundedWriter::appending_to(out, used + sizeof block).append(block);
  }
  lib3g::tooling::wipe_secret(pin, sizeof pin);
  lib3g::tooling::wipe_secret(block, sizeof block);
  return out;
}

}  // namespace lib3g

extern "C" {

char *get_pin_code(char *out) {
  lib3g::OwnStore store;
  if (!store.ok()) return reinterpret_cast<char *>(static_cast<intptr_t>(-1));
  return lib3g::append_pin_block(store.handle(), out);
}

}  // extern "C"
