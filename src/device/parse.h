// Device recognition's parsers: pure functions over the hot-plug file's
// line, the card ID line, the modem's model answers (already taken for
// parsing, no unsolicited reports left in them) and the lines of the
// kernel's USB device list. None opens a port or a file, sleeps or touches
// the store; families.cpp, model_name.cpp and usb_list.cpp call them after
// reading.
#ifndef LIB3G_DEVICE_PARSE_H
#define LIB3G_DEVICE_PARSE_H

#include <string_view>

#include "core/reply.h"
#include "core/usb_ids.h"

namespace lib3g {

// ---- The hot-plug file and the card ID

// A line of hex IDs, read field by field as far as the line goes: a line
// may stop after its vendor, and then the product is left as it was.
struct IdFields {
  bool has_vendor = false;
  bool has_product = false;  // only ever with has_vendor
  UsbId id{0, 0};
};

// Puts what the line gave over id, field by field.
void apply_id_fields(const IdFields &fields, UsbId &id);

// "/var/usbserial", written by the hot-plug handler: an ignored number,
// then vendor and product in hex, as "%d %x %x" reads them.
//   "1 12d1 1001\n" (Huawei E1550) -> 12d1, 1001
IdFields parse_usbserial_line(std::string_view line);

// "/var/config/card_id" of a data card that is no USB modem: vendor and
// product in hex, as "%x %x" reads them.
//   "2f2 100\n" (IPWireless) -> 02f2, 0100
IdFields parse_card_id_line(std::string_view line);

// ---- The modem's model answers

// Whether a name taken from an answer is really an echo of a command or an
// unsolicited report ("AT+CGMM", "^BOOT:20952457,0,0,0,72", "+CSQ: 17,99"):
// such a text is never published as the model name.
bool is_bad_model_name(std::string_view name);

// The model in an "ATEI" identification, after its label "Model" or,
// failing that, "MODEL": past the label, its colon and one blank, to the
// next "\r", cut at 99 characters, line ends at its front dropped. A label
// with no "\r" after it is a cut-off answer and gives nothing, so that the
// standard query is asked instead. model is written only when found.
//   "ATEI\r\r\nManufacturer: Sierra Wireless, Incorporated\r\n"
//   "Model: USB 306\r\nRevision: M1.0.0\r\nIMEI: 012773002000006\r\n"
//   "\r\nOK\r\n" (Sierra USB 306) -> "USB 306"
[[nodiscard]] bool parse_atei_model(ReplyView reply, std::string_view &model);

// How an "AT+CGMM" / "AT+GMM" answer gave the model.
enum class ModelForm {
  kTagged,           // "+CGMM: MF627", or the value after an echoed command
  kTaggedNoValue,    // the tag, but no value ending within its line
  kShort,            // no tag, and at most two characters in all
  kUntagged,         // no tag: the answer's first line
  kUntaggedNoValue,  // no tag, and no first line ending within 99 characters
};

struct ModelAnswer {
  ModelForm form = ModelForm::kUntaggedNoValue;
  std::string_view name;  // set for kTagged and kUntagged only
};

// "AT+CGMM". A tagged value is looked for with the tag's colon, else the
// bare tag (as in an echoed command); it starts 7 characters after the
// tag's start and runs to the next "\r" (else "\n"), within 99 characters
// of the tag. An untagged answer is the reply's first line, to the next
// "\r" (else "\n") from its third character on, within 99 characters. A
// value's leading line ends are dropped after the cut, and an empty value
// is no value.
//   "\r\n+CGMM: MF627\r\n\r\nOK\r\n" (ZTE MF627)       -> tagged "MF627"
//   "AT+CGMM\r\r\nE160\r\n\r\nOK\r\n" (Huawei E160)    -> tagged "E160"
//   "\r\nE1550\r\n\r\nOK\r\n" (Huawei E1550)           -> untagged "E1550"
ModelAnswer parse_cgmm_answer(ReplyView reply);

// "AT+GMM" of Sony Ericsson phones, read as "AT+CGMM" is with the tag
// "+GMM" (its value 6 characters after the tag's start).
//   "\r\n+GMM: K800i\r\n\r\nOK\r\n" (Sony Ericsson K800i) -> tagged "K800i"
ModelAnswer parse_gmm_answer(ReplyView reply);

// ---- Lines of the kernel's USB device list ("/proc/bus/usb/devices")

// The device line of a device's block, from its start.
//   "P:  Vendor=12d1 ProdID=1001 Rev= 0.00" (Huawei E1550)
bool is_device_line(std::string_view line, UsbId id);

// A line naming the device ("Vendor=12d1 ProdID=1001") anywhere in it.
bool names_device(std::string_view line, UsbId id);

// A descriptor string line: tag, then text, from the line's start.
//   "S:  Manufacturer=HUAWEI Technology" with "S:  Manufacturer=", "HUAWEI"
bool is_string_line(std::string_view line, std::string_view tag,
                    std::string_view text);

// A topology line, which opens the next device's block.
//   "T:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  3 Spd=480  MxCh= 0"
bool opens_next_block(std::string_view line);

// An active mass-storage interface: a modem still in its installer mode,
// or the card reader beside a modem.
//   "I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 "
//   "Driver=usb-storage" (ZTE MF627 installer)
bool is_storage_interface(std::string_view line);

// An active interface of Windows Mobile style RNDIS networking.
//   "I:* If#= 0 Alt= 0 #EPs= 1 Cls=e0(wlcon) Sub=01 Prot=03 "
//   "Driver=rndis_host" (HTC phone)
bool is_rndis_interface(std::string_view line);

// The number in "/var/config/is_wm", as "%d" reads it; 0 when it holds none.
//   "1\n" -> 1
int parse_wm_flag(std::string_view line);

}  // namespace lib3g

#endif  // LIB3G_DEVICE_PARSE_H
