#include "device/parse.h"

#include <cstddef>

#include "core/text.h"

namespace lib3g {

// ---- The hot-plug file and the card ID

void apply_id_fields(const IdFields &fields, UsbId &id) {
  if (fields.has_vendor) id.vendor = fields.id.vendor;
  if (fields.has_product) id.product = fields.id.product;
}

namespace {

// Vendor, then product, in hex; each figure is taken only while the ones
// before it were read.
IdFields scan_hex_ids(std::string_view text) {
  IdFields fields;
  int vendor = 0;
  if (!scan_hex(text, vendor)) return fields;
  fields.has_vendor = true;
  fields.id.vendor = vendor;
  int product = 0;
  if (!scan_hex(text, product)) return fields;
  fields.has_product = true;
  fields.id.product = product;
  return fields;
}

}  // namespace

IdFields parse_usbserial_line(std::string_view line) {
  int ignored = 0;
  if (!scan_int(line, ignored)) return {};
  return scan_hex_ids(line);
}

IdFields parse_card_id_line(std::string_view line) {
  return scan_hex_ids(line);
}

// ---- The modem's model answers

namespace {

// The longest name taken from a modem's answer.
constexpr size_t kMaxReportedName = 99;

// An echo or an unsolicited report taken for a model name.
constexpr std::string_view kBadNameParts[] = {
    "COPS", "AT+", "BOOT:", "RSSI:", "DSFLOWRPT:", "CSQ", "MODE:",
};

// A name never starts with a line end. An untagged answer starts with one
// ("\r\nE1550"), and a value right after an echoed tag starts with the
// echo's line feed ("AT+CGMM\r\r\nE1550"): once the value is cut out, the
// line ends at its front are dropped. The cut itself stays where it was, so
// an empty value never reaches into the line after it.
std::string_view without_leading_line_ends(std::string_view value) {
  while (!value.empty() && is_line_end(value.front())) value.remove_prefix(1);
  return value;
}

// The next "\r" in text, else the next "\n"; npos when there is neither.
size_t line_end(std::string_view text, size_t from) {
  const size_t cr = text.find('\r', from);
  return cr != std::string_view::npos ? cr : text.find('\n', from);
}

// The answer's tagged value: the tag (preferably with its colon, else
// bare) and the text from `skip` characters after the tag's start to the
// line end, within 99 characters of the tag. False when the tag is absent.
bool parse_tagged(std::string_view reply, std::string_view tag_colon,
                  std::string_view tag, size_t skip, ModelAnswer &answer) {
  size_t at = reply.find(tag_colon);
  if (at == std::string_view::npos) at = reply.find(tag);
  if (at == std::string_view::npos) return false;
  answer = {ModelForm::kTaggedNoValue, {}};
  if (at + skip > reply.size()) return true;
  const size_t end = line_end(reply, at + skip);
  if (end == std::string_view::npos || end - at > kMaxReportedName) return true;
  const std::string_view value =
      without_leading_line_ends(reply.substr(at + skip, end - (at + skip)));
  if (value.empty()) return true;
  answer = {ModelForm::kTagged, value};
  return true;
}

// An untagged answer: the reply's first line, from its first character to
// the next "\r" (else "\n") after the second, within 99 characters.
ModelAnswer parse_untagged(std::string_view reply) {
  const size_t end = line_end(reply, 2);
  if (end == std::string_view::npos || end > kMaxReportedName) return {};
  const std::string_view name = without_leading_line_ends(reply.substr(0, end));
  if (name.empty()) return {};
  return {ModelForm::kUntagged, name};
}

ModelAnswer parse_model_answer(std::string_view reply,
                               std::string_view tag_colon, std::string_view tag,
                               size_t skip) {
  ModelAnswer answer;
  if (parse_tagged(reply, tag_colon, tag, skip, answer)) return answer;
  if (reply.size() <= 2) return {ModelForm::kShort, {}};
  return parse_untagged(reply);
}

}  // namespace

bool is_bad_model_name(std::string_view name) {
  for (std::string_view part : kBadNameParts)
    if (contains(name, part)) return true;
  return false;
}

bool parse_atei_model(ReplyView reply, std::string_view &model) {
  const std::string_view text = reply.text();
  size_t at = text.find("Model");
  if (at == std::string_view::npos) at = text.find("MODEL");
  if (at == std::string_view::npos) return false;
  constexpr size_t kPastLabel = 7;  // "Model: "
  if (at + kPastLabel > text.size()) return false;
  const std::string_view rest = text.substr(at + kPastLabel);
  const size_t end = rest.find('\r');
  if (end == std::string_view::npos) return false;
  model = without_leading_line_ends(
      rest.substr(0, end < kMaxReportedName ? end : kMaxReportedName));
  return true;
}

ModelAnswer parse_cgmm_answer(ReplyView reply) {
  return parse_model_answer(reply.text(), "+CGMM:", "+CGMM", 7);
}

ModelAnswer parse_gmm_answer(ReplyView reply) {
  return parse_model_answer(reply.text(), "+GMM:", "+GMM", 6);
}

// ---- Lines of the kernel's USB device list

namespace {

// "Vendor=12d1 ProdID=1001": how the device line names a device (four
// lower-case hex digits each).
FixedString<40> device_key(UsbId id) {
  FixedString<40> key;
  key.writer().append_format("Vendor=%04x ProdID=%04x",
                             static_cast<unsigned>(id.vendor),
                             static_cast<unsigned>(id.product));
  return key;
}

bool is_active_interface(std::string_view line) {
  return starts_with(line, "I:*");
}

// Interface classes of Windows Mobile style RNDIS networking.
constexpr std::string_view kRndisClasses[] = {"Cls=ef", "Cls=e0"};

}  // namespace

bool is_device_line(std::string_view line, UsbId id) {
  return consume_front(line, "P:  ") &&
         starts_with(line, device_key(id).view());
}

bool names_device(std::string_view line, UsbId id) {
  return contains(line, device_key(id).view());
}

bool is_string_line(std::string_view line, std::string_view tag,
                    std::string_view text) {
  return consume_front(line, tag) && starts_with(line, text);
}

bool opens_next_block(std::string_view line) { return starts_with(line, "T:"); }

bool is_storage_interface(std::string_view line) {
  return is_active_interface(line) && contains(line, "Cls=08");
}

bool is_rndis_interface(std::string_view line) {
  if (!is_active_interface(line)) return false;
  for (std::string_view cls : kRndisClasses)
    if (contains(line, cls)) return true;
  return false;
}

int parse_wm_flag(std::string_view line) {
  int value = 0;
  scan_int(line, value);
  return value;
}

}  // namespace lib3g
