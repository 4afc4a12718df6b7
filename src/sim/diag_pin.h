// PIN entry over the diagnostic channel of the CDMA modems that take no
// PIN by AT command: the modem groups, their frames, and the PIN block the
// PIN frame carries. diag_pin.cpp runs the sequence.
#ifndef LIB3G_SIM_DIAG_PIN_H
#define LIB3G_SIM_DIAG_PIN_H

#include <cstddef>
#include <string_view>

#include "core/context.h"
#include "core/short_list.h"
#include "device/families.h"

namespace lib3g {

// 8 PIN positions of two hex characters each, plus the terminator.
constexpr size_t kPinBlockSize = 2 * 8 + 1;

// The frames of one modem group, as the hex text the `modem` tool sends.
// The PIN message is prefix + PIN block + suffix; the suffix (checksum and
// frame end) is fixed.
struct DiagFrames {
  const char *first;
  const char *prefix;
  const char *suffix;
  const char *last;
};

enum class DiagGroupName { kA, kB, kC };

struct DiagGroup {
  DiagGroupName name;
  ShortList<UsbId, 2> ids;
  int interface;  // USB interface the frames go to
  DiagFrames frames;
  DiagFrames frames_anydata_cdma;  // kProfileAnydataCdma (19)
  const char *block_fill;          // PIN positions beyond the PIN
  bool unload_rounds;              // unload the drivers before the frames
  bool log_rounds;
  // Driver commands run right before and right after the frames.
  ShortList<const char *, 3> before_frames;
  ShortList<const char *, 3> after_frames;
  unsigned frame_pause_s;   // after each frame
  unsigned reload_pause_s;  // after the drivers are back
  unsigned redial_pause_s;  // before the second call test
  unsigned hangup_pause_s;  // after its hang-up
  unsigned settle_pause_s;  // at the very end
};

// The group of a modem, or nullptr.
const DiagGroup *diag_group(UsbId id);

// The PIN block for pin: for each of 8 positions the ASCII code of the PIN
// digit in hex ("31" for '1'), or `fill` beyond the PIN's end. "1234" with
// fill "ff" gives "31323334ffffffff". Returns false, leaving block empty,
// when pin is no usable PIN.
bool pin_block(std::string_view pin, std::string_view fill,
               char (&block)[kPinBlockSize]);

// usb_pin_control with the context of the call (the open's).
int diag_pin_control(const ModemContext &c);

// get_pin_code with the store handle given.
char *append_pin_block(int handle, char *out);

}  // namespace lib3g

#endif  // LIB3G_SIM_DIAG_PIN_H
