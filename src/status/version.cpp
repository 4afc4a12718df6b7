// Firmware version (cached in a file), factory serial number and hardware
// version, and the extended radio figures that some modems report through
// vendor commands. Every figure but the version is published as a string.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/files.h"
#include "core/textfile.h"
#include "core/platform.h"
#include "core/reply.h"
#include "core/store.h"
#include "core/text.h"
#include "lib_3g.h"

namespace lib3g {
namespace {

constexpr const char *kPrimaryPort = "/dev/modem";
constexpr const char *kSecondaryPort = "/dev/modem2";
constexpr const char *kVersionCache = "/var/config/3g_card_version";
constexpr const char *kVersionCommand = "AT+CGMR\r";
// Line feed to line feed: a version line this long is not a version.
constexpr size_t kVersionLineLimit = 100;

// Where a figure's value starts.
enum class Start {
  kOffset,          // a fixed count of characters after the label's start
  kOffsetThenTabs,  // the same, then past any tabs
  kFirstDash,       // at the first '-' after the label, kept
  kNextLine,        // just after the first line feed after the label
};

// One figure of a status answer. The fixed offsets follow the column
// layout of the modem's answers: the text between a label and its value is
// skipped by count, not by searching.
struct Figure {
  const char *command;  // the query whose reply holds the figure
  std::string_view label;
  Start start;
  size_t offset;     // for kOffset and kOffsetThenTabs
  char end;          // the value ends before this character
  size_t drop_tail;  // characters dropped before the end character
  uint32_t key;
  // PLMN: key gets the first three characters (the MCC), split_key the
  // rest (the MNC, at most kMncMax characters). 0: no split.
  uint32_t split_key;
  // Published instead of a value that starts with "WCDMA"; empty: as is.
  std::string_view wcdma_name;
};

constexpr size_t kMccSize = 3;
constexpr size_t kMncMax = 31;

// Serial number and hardware version. Answers of a Huawei stick:
//   "ATI\r\r\nManufacturer: huawei\r\nModel: E1550\r\n"
//   "Revision: 11.608.12.02.00\r\nIMEI: 351234567890123\r\n"
//   "FSN: T2K7SB1981204567\r\n+GCAP: +CGSM\r\n\r\nOK\r\n"
//   "AT^HVER\r\r\n^HVER: \"CD25TCPV\"\r\n\r\nOK\r\n"
// The version runs from after its opening quote to before the closing
// quote and the carriage return.
constexpr Figure kModemInfoFigures[] = {
    {"ATI\r", "FSN: ", Start::kOffset, 5, '\n', 0, KEY_MODEM_FSN, 0, ""},
    {"AT^HVER\r", "HVER: ", Start::kOffset, 7, '\n', 2, KEY_HW_VERSION, 0, ""},
};

// Extended radio figures, queried in this order. Answers of a Sierra
// Wireless card:
//   "AT!GSMINFO?\r\r\n!GSMINFO: \r\nPLMN:\t\t26202\r\n...Cell ID:\t0x2C3A\r\n"
//   "AT+CIMI\r\r\n262029876543210\r\n\r\nOK\r\n"
//   "AT!HSDCAT?\r\r\n!HSDCAT: 8\r\n\r\nOK\r\n"
//   "AT!GSTATUS?\r\r\n!GSTATUS: \r\nCurrent Time:  4765\t\tTemperature: 40"
//   "\r\n...System mode:   WCDMA\t\tPS state:    Attached\r\n..."
//   "RX level (dBm):-86\t\r\n..."
constexpr Figure kExtraFigures[] = {
    {"AT!GSMINFO?\r", "PLMN:", Start::kOffsetThenTabs, 5, '\n', 0,
     KEY_PLMN_MCC, KEY_PLMN_MNC, ""},
    {"AT!GSMINFO?\r", "Cell ID:", Start::kOffsetThenTabs, 8, '\n', 0,
     KEY_CELL_ID, 0, ""},
    // The IMSI is the line after the command's echo.
    {"AT+CIMI\r", "AT+CIMI", Start::kNextLine, 0, '\n', 0, KEY_IMSI, 0, ""},
    {"AT+USET?\r", " PSC: ", Start::kOffset, 6, '\n', 0, KEY_PSC, 0, ""},
    {"AT!HSDCAT?\r", "!HSDCAT: ", Start::kOffset, 9, '\n', 0,
     KEY_HSDPA_CATEGORY, 0, ""},
    {"AT!HSUCAT?\r", "!HSUCAT: ", Start::kOffset, 9, '\n', 0,
     KEY_HSUPA_CATEGORY, 0, ""},
    // The first dash of the whole reply: the figure is negative dBm.
    {"AT+RSCP?\r", "", Start::kFirstDash, 0, '\n', 0, KEY_RSCP, 0, ""},
    {"AT!GSTATUS?\r", "Temperature:", Start::kOffset, 13, '\n', 0,
     KEY_GS_TEMPERATURE, 0, ""},
    {"AT!GSTATUS?\r", "System mode:", Start::kOffset, 15, '\t', 0,
     KEY_GS_SYSTEM_MODE, 0, "HSPA"},
    {"AT!GSTATUS?\r", "WCDMA band:", Start::kOffset, 15, '\t', 0,
     KEY_GS_WCDMA_BAND, 0, "HSPA850"},
    {"AT!GSTATUS?\r", "WCDMA channel:", Start::kOffset, 15, '\t', 0,
     KEY_GS_WCDMA_CHANNEL, 0, ""},
    {"AT!GSTATUS?\r", "GMM (PS) state:", Start::kOffset, 15, '\t', 0,
     KEY_GS_GMM_STATE, 0, ""},
    {"AT!GSTATUS?\r", "MM (CS) state:", Start::kOffset, 15, '\t', 0,
     KEY_GS_MM_STATE, 0, ""},
    {"AT!GSTATUS?\r", "RX level (dBm):", Start::kFirstDash, 0, '\n', 0,
     KEY_GS_RX_LEVEL, 0, ""},
};

// The value of one figure in a reply, or nothing when its label, its start
// or its end character is missing. A fixed offset that runs past the end of
// the label's line, or past the end of a short reply, finds nothing.
//   "\r\n!HSDCAT: 8\r\n\r\nOK\r\n"  label "!HSDCAT: "  -> "8\r"
std::optional<std::string_view> find_value(std::string_view reply,
                                           const Figure &f) {
  const size_t label = reply.find(f.label);
  if (label == std::string_view::npos) return std::nullopt;
  const size_t label_end = label + f.label.size();
  size_t start = 0;
  size_t end = 0;
  switch (f.start) {
    case Start::kOffset:
    case Start::kOffsetThenTabs:
      if (f.offset > reply.size() - label) return std::nullopt;
      start = label + f.offset;
      // A line too short for the count ends before its value would start:
      // what lies beyond is the next line, another figure.
      if (start > label_end &&
          reply.substr(label_end, start - label_end).find('\n') !=
              std::string_view::npos)
        return std::nullopt;
      if (f.start == Start::kOffsetThenTabs)
        while (start < reply.size() && reply[start] == '\t') ++start;
      end = reply.find(f.end, start);
      break;
    case Start::kFirstDash:
      start = reply.find('-', label_end);
      if (start == std::string_view::npos) return std::nullopt;
      end = reply.find(f.end, start);
      break;
    case Start::kNextLine:
      start = reply.find('\n', label_end);
      if (start == std::string_view::npos) return std::nullopt;
      ++start;
      end = reply.find(f.end, start);
      break;
  }
  if (end == std::string_view::npos || end < start + f.drop_tail)
    return std::nullopt;
  return reply.substr(start, end - f.drop_tail - start);
}

void publish(int handle, const Figure &f, std::string_view value) {
  if (f.split_key != 0) {
    store_write_str(handle, f.key, value.substr(0, kMccSize));
    store_write_str(handle, f.split_key,
                    value.size() > kMccSize ? value.substr(kMccSize, kMncMax)
                                            : std::string_view(""));
    return;
  }
  if (!f.wcdma_name.empty() && starts_with(value, "WCDMA"))
    value = f.wcdma_name;
  store_write_str(handle, f.key, value);
}

// Runs the queries of a figure table in order, one exchange per command on
// the secondary port, and publishes every figure found. 1, or -1 when a
// reply held "ERROR" (its figures are still looked for). A failed exchange
// skips the figures of its query.
template <size_t N>
int publish_figures(int handle, const Figure (&figures)[N]) {
  int result = 1;
  char reply[LIB3G_REPLY_SIZE];
  std::string_view text;
  std::string_view asked;
  bool answered = false;
  for (const Figure &f : figures) {
    if (asked.empty() || asked != f.command) {
      asked = f.command;
      std::memset(reply, 0, sizeof reply);
      answered = at(kSecondaryPort, f.command, reply, 0, 500000) != -1;
      if (!answered) continue;
      text = take_reply(reply, f.command);
      if (contains(text, "ERROR")) result = -1;
    }
    if (!answered) continue;
    if (const auto value = find_value(text, f)) publish(handle, f, *value);
  }
  return result;
}

enum class VersionAnswer { kVersion, kNoLine, kRejected };

// The firmware version: the line after the one holding "CGMR" (with echo
// on, the echo), its carriage return included.
//   "AT+CGMR\r\r\n11.608.12.02.00\r\n\r\nOK\r\n" -> "11.608.12.02.00\r"
VersionAnswer parse_version(std::string_view reply, std::string_view &line) {
  if (contains(reply, "ERROR")) return VersionAnswer::kRejected;
  const size_t tag = reply.find("CGMR");
  if (tag == std::string_view::npos) return VersionAnswer::kRejected;
  const size_t first = reply.find('\n', tag);
  if (first == std::string_view::npos) return VersionAnswer::kNoLine;
  const size_t second = reply.find('\n', first + 1);
  if (second == std::string_view::npos) return VersionAnswer::kNoLine;
  if (second - first >= kVersionLineLimit) return VersionAnswer::kRejected;
  line = reply.substr(first + 1, second - first - 1);
  return VersionAnswer::kVersion;
}

// The cached version into version[LIB3G_NAME_SIZE], always terminated,
// whatever the file holds.
int read_version_cache(char *version) {
  TextFile f(kVersionCache);
  if (!f.ok()) return -1;
  char cached[LIB3G_NAME_SIZE];
  const size_t n = f.read(cached, sizeof cached);
  copy_out(version, LIB3G_NAME_SIZE, view_of(cached, n));
  return 0;
}

// The cache holds the version text and its terminating NUL.
void write_version_cache(const char *version) {
  write_text_file(kVersionCache,
                  std::string_view(version, std::strlen(version) + 1));
}

}  // namespace
}  // namespace lib3g

extern "C" {

int get_3g_card_version(char *version) {
  using namespace lib3g;
  if (version == nullptr) return -1;
  char reply[LIB3G_REPLY_SIZE];
  std::memset(reply, 0, sizeof reply);
  // No answer at all (a failed exchange or a modem too busy to answer
  // within the wait): the version read last time.
  if (at(kPrimaryPort, kVersionCommand, reply, 0, 300000) <= 0)
    return read_version_cache(version);
  std::string_view line;
  switch (parse_version(take_reply(reply, kVersionCommand), line)) {
    case VersionAnswer::kRejected:
      return -1;
    case VersionAnswer::kNoLine:
      return 0;
    case VersionAnswer::kVersion:
      break;
  }
  copy_out(version, LIB3G_NAME_SIZE, line);
  write_version_cache(version);
  return 0;
}

int get_modem_info(int handle) {
  return lib3g::publish_figures(handle, lib3g::kModemInfoFigures);
}

int get_extra_3g_status(int handle) {
  return lib3g::publish_figures(handle, lib3g::kExtraFigures);
}

}  // extern "C"
