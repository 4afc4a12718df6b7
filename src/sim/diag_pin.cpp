// usb_pin_control: the PIN of some CDMA modems (market profiles 19 and 23)
// goes in over the modem's diagnostic channel rather than by AT command.
// The USB serial drivers are unloaded, the firmware's `modem` tool sends
// the frames to the modem's diagnostic interface, the drivers come back and
// a test call shows whether the modem now takes data calls. Two modems of
// vendor 0x1edf answer their own AT PIN queries instead.
#include "sim/diag_pin.h"

#include <syslog.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/files.h"
#include "core/market_profiles.h"
#include "core/platform.h"
#include "core/reply.h"
#include "core/store.h"
#include "core/text.h"
#include "core/textfile.h"
#include "lib_3g.h"
#include "sim/pin.h"
#include "sim/pin_status.h"

namespace lib3g {

constexpr std::array<DiagGroup, 3> kDiagGroups = {{
    {DiagGroupName::kA,
     {{modem::kAnydataAdu300, {0, 0}}},
     0x04,
     {"d200007bfc7e", "d20100", "7d5dfb7e", "d200007bfc7e"},
     {"d200007bfc7e", "d20100", "7d5dfb7e", "d200007bfc7e"},
     "ff",
     true,
     true,
     {{nullptr, nullptr, nullptr}},
     {{"rmmod option", "rmmod usbserial", "modprobe option"}},
     2,
     2,
     2,
     2,
     5},
    {DiagGroupName::kB,
     {{modem::kAnydataAdu635wa, modem::kWetelecomWmd200a}},
     0x06,
     {"d200007bfc7e", "d20100", "7d5dfb7e", "d200007bfc7e"},
     {"cf0300f9ac7e", "d20100", "d56c7e", "cf0100499f7e"},
     "ff",
     true,
     false,
     {{nullptr, nullptr, nullptr}},
     {{"rmmod option", "rmmod usbserial", "modprobe option"}},
     2,
     0,
     4,
     1,
     0},
    // Its PIN block is padded with zero bytes, and the drivers go before
    // the frames are sent.
    {DiagGroupName::kC,
     {{modem::kCmotechCnu680, {0, 0}}},
     0x04,
     {"cc004d6c7e", "8d0104", "0d977e", "63e5a17e"},
     {"cc004d6c7e", "8d0104", "0d977e", "63e5a17e"},
     "00",
     false,
     false,
     {{"rmmod option", "rmmod option", "rmmod usbserial"}},
     {{"modprobe option", nullptr, nullptr}},
     0,
     0,
     4,
     1,
     0},
}};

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
// grep's status: 1 once usbserial is no longer a loaded module.
constexpr char kDriverCheck[] =
    "grep -q '^usbserial ' /proc/modules; echo $? > /tmp/driver";
constexpr int kUnloadRounds = 6;
constexpr int kUnloadLogLine = 2159;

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
//   "\r\nCONNECT 3100000\r\n"
CallTest dial_and_hang_up(unsigned pause_before_hangup,
                          unsigned pause_after_hangup, bool stop_on_failure) {
  char reply[LIB3G_REPLY_SIZE];
  std::memset(reply, 0, sizeof reply);
  CallTest test{at(kPrimaryPort, kDial, reply, 1, 0) >= 0, false};
  if (test.answered) test.connected = contains(take_reply(reply, kDial),
                                               "CONNECT");
  if (!test.answered && stop_on_failure) return test;
  sleep_if(pause_before_hangup);
  std::memset(reply, 0, sizeof reply);
  (void)at(kPrimaryPort, kHangUp, reply, 1, 0);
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
// usbserial, a few rounds at most.
void unload_drivers(bool log_rounds) {
  (void)remove_file(kDriverFile);
  for (int round = 0; round < kUnloadRounds; ++round) {
    if (log_rounds) log_line(LOG_USER | LOG_INFO, "#%d", kUnloadLogLine);
    (void)run_command("rmmod option");
    (void)run_command("rmmod usbserial");
    (void)run_command(kDriverCheck);
    if (driver_is_gone()) break;
  }
  (void)remove_file(kDriverFile);
}

void run_all(const std::array<const char *, 3> &commands) {
  for (const char *command : commands)
    if (command != nullptr) (void)run_command(command);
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
    (void)get_pin_code(block);
    const DiagFrames &frames =
        profile == kProfileAnydataCdma ? group.frames_profile19 : group.frames;
    run_all(group.before_frames);
    send_frame(id, group.interface, frames.first);
    sleep_if(group.frame_pause_s);
    send_frame(id, group.interface, frames.prefix, block, frames.suffix);
    sleep_if(group.frame_pause_s);
    send_frame(id, group.interface, frames.last);
    sleep_if(group.frame_pause_s);
    std::memset(block, 0, sizeof block);
    run_all(group.after_frames);
    sleep_if(group.reload_pause_s);
    sleep_if(group.redial_pause_s);
    const CallTest after = dial_and_hang_up(1, group.hangup_pause_s, false);
    sleep_if(group.settle_pause_s);
    store_write_int(handle, KEY_3G_ERROR_CODE, 0);
    store_write_int(handle, KEY_3G_STATE, 1);
    return after.connected ? kSimReady : kSimError;
  }
  store_write_int(handle, KEY_3G_STATE, 1);
  return kSimReady;
}

// Answers of the vendor 0x1edf PIN queries; -99 asks again.
//   "\r\n*SKT*PIN:0,3\r\n\r\nOK\r\n"
int judge_skt_pin(std::string_view reply) {
  if (contains(reply, "1")) return kSimPinNeeded;
  if (contains(reply, "0")) return kSimReady;
  if (contains(reply, "5")) return kSimReady;
  return kSimUndetermined;
}

//   "\r\n$RWPIN: CORRECT\r\n\r\nOK\r\n"
int judge_rwpin(std::string_view reply) {
  return contains(reply, "CORRECT") ? kSimReady : kSimPinNeeded;
}

// Asks the query on "/dev/modem", then on "/dev/modem2" while the exchange
// fails or the answer is undetermined, a bounded number of times.
int ask_vendor(const char *command, int (*judge)(std::string_view)) {
  const char *port = kPrimaryPort;
  char reply[LIB3G_REPLY_SIZE];
  for (int attempt = 0; attempt < kVendorQueryTries; ++attempt) {
    if (attempt > 0) sleep_s(kVendorQueryPauseSeconds);
    std::memset(reply, 0, sizeof reply);
    if (at(port, command, reply, 1, 0) >= 0) {
      const int state = judge(take_reply(reply, command));
      if (state != kSimUndetermined) return state;
    }
    port = kSecondaryPort;
  }
  return kSimUndetermined;
}

int vendor_pin(int handle, UsbId id) {
  if (id == modem::kAirplusMcd650 ||
      (id == modem::kAirplusMcd800 &&
       check_3g_card(id.vendor, id.product, "Data Interface") == 1))
    return ask_vendor("AT*SKT*PIN?\r", judge_skt_pin);
  if (id != modem::kAirplusMcd800) return kSimUndetermined;
  const CallTest test = first_call_test();
  if (!test.answered) return kSimUndetermined;
  if (test.connected) {
    store_write_int(handle, KEY_3G_STATE, 1);
    return kSimReady;
  }
  return ask_vendor("AT$RWPIN\r", judge_rwpin);
}

void wait_for_signal(int handle) {
  for (int attempt = 0; attempt < kSignalTries; ++attempt) {
    if (get_3g_signal_strength(handle, 1, 0) > 0) return;
    sleep_s(1);
  }
}

}  // namespace
}  // namespace lib3g

extern "C" {

int usb_pin_control(void) {
  lib3g::OwnStore store;
  if (!store.ok()) return -1;
  const int handle = store.handle();
  const int profile = lib3g::store_read_int(handle, KEY_MARKET_PROFILE, 0);
  const lib3g::UsbId id = lib3g::stored_usb_id(handle);
  int result = lib3g::kSimUndetermined;
  if (const lib3g::DiagGroup *group = lib3g::diag_group(id))
    result = lib3g::diag_pin_entry(handle, *group, profile, id);
  else if (id.vendor == lib3g::vendor::kAirplus)
    result = lib3g::vendor_pin(handle, id);
  lib3g::wait_for_signal(handle);
  return result;
}

char *get_pin_code(char *out) {
  char pin[16] = {};
  lib3g::UsbId id{0, 0};
  {
    lib3g::OwnStore store;
    if (!store.ok()) return reinterpret_cast<char *>(static_cast<intptr_t>(-1));
    lib3g::store_read_str(store.handle(), KEY_PIN_CODE, pin, sizeof pin);
    id = lib3g::stored_usb_id(store.handle());
  }
  if (out == nullptr) return out;
  const lib3g::DiagGroup *group = lib3g::diag_group(id);
  char block[lib3g::kPinBlockSize];
  if (lib3g::pin_block(lib3g::view_of(pin, sizeof pin),
                       group ? group->block_fill : "ff", block)) {
    // The caller's buffer holds its text plus room for the block.
    const size_t used = std::strlen(out);
    lib3g::BoundedWriter::appending_to(out, used + sizeof block).append(block);
  }
  std::memset(pin, 0, sizeof pin);
  std::memset(block, 0, sizeof block);
  return out;
}

}  // extern "C"
