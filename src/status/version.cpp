// Firmware version (cached in a file), factory serial number and hardware
// version, and the extended radio figures that some modems report through
// vendor commands. Every figure but the version is published as a string.
#include <cstring>
#include <string_view>

#include "core/ports.h"
#include "core/exchange.h"
#include "core/platform.h"
#include "core/store.h"
#include "core/text.h"
#include "core/textfile.h"
#include "lib_3g.h"
#include "status/parse.h"

namespace lib3g {
namespace {

constexpr const char *kVersionCache = "/var/config/3g_card_version";
constexpr const char *kVersionCommand = "AT+CGMR\r";

// One figure of a status answer: the query whose reply holds it, how it is
// cut out, and where it is published.
struct Figure {
  const char *command;
  FigureCut cut;
  uint32_t key;
  // PLMN: key gets the country code, split_key the network code
  // (split_plmn). 0: no split.
  uint32_t split_key;
  // Published instead of a value that starts with "WCDMA"; empty: as is.
  std::string_view wcdma_name;
};

// Serial number (a Huawei stick's ATI) and hardware version (^HVER).
constexpr Figure kModemInfoFigures[] = {
    {.command = "ATI\r",
     .cut = figure_cut::kAtiFsn,
     .key = KEY_MODEM_FSN,
     .split_key = 0,
     .wcdma_name = ""},
    {.command = "AT^HVER\r",
     .cut = figure_cut::kHver,
     .key = KEY_HW_VERSION,
     .split_key = 0,
     .wcdma_name = ""},
};

// Extended radio figures of a Sierra Wireless card, queried in this order.
constexpr Figure kExtraFigures[] = {
    {.command = "AT!GSMINFO?\r",
     .cut = figure_cut::kGsminfoPlmn,
     .key = KEY_PLMN_MCC,
     .split_key = KEY_PLMN_MNC,
     .wcdma_name = ""},
    {.command = "AT!GSMINFO?\r",
     .cut = figure_cut::kGsminfoCellId,
     .key = KEY_CELL_ID,
     .split_key = 0,
     .wcdma_name = ""},
    {.command = "AT+CIMI\r",
     .cut = figure_cut::kCimi,
     .key = KEY_IMSI,
     .split_key = 0,
     .wcdma_name = ""},
    {.command = "AT+USET?\r",
     .cut = figure_cut::kUsetPsc,
     .key = KEY_PSC,
     .split_key = 0,
     .wcdma_name = ""},
    {.command = "AT!HSDCAT?\r",
     .cut = figure_cut::kHsdpaCategory,
     .key = KEY_HSDPA_CATEGORY,
     .split_key = 0,
     .wcdma_name = ""},
    {.command = "AT!HSUCAT?\r",
     .cut = figure_cut::kHsupaCategory,
     .key = KEY_HSUPA_CATEGORY,
     .split_key = 0,
     .wcdma_name = ""},
    {.command = "AT+RSCP?\r",
     .cut = figure_cut::kRscp,
     .key = KEY_RSCP,
     .split_key = 0,
     .wcdma_name = ""},
    {.command = "AT!GSTATUS?\r",
     .cut = figure_cut::kGstatusTemperature,
     .key = KEY_GS_TEMPERATURE,
     .split_key = 0,
     .wcdma_name = ""},
    {.command = "AT!GSTATUS?\r",
     .cut = figure_cut::kGstatusSystemMode,
     .key = KEY_GS_SYSTEM_MODE,
     .split_key = 0,
     .wcdma_name = "HSPA"},
    {.command = "AT!GSTATUS?\r",
     .cut = figure_cut::kGstatusWcdmaBand,
     .key = KEY_GS_WCDMA_BAND,
     .split_key = 0,
     .wcdma_name = "HSPA850"},
    {.command = "AT!GSTATUS?\r",
     .cut = figure_cut::kGstatusWcdmaChannel,
     .key = KEY_GS_WCDMA_CHANNEL,
     .split_key = 0,
     .wcdma_name = ""},
    {.command = "AT!GSTATUS?\r",
     .cut = figure_cut::kGstatusGmmState,
     .key = KEY_GS_GMM_STATE,
     .split_key = 0,
     .wcdma_name = ""},
    {.command = "AT!GSTATUS?\r",
     .cut = figure_cut::kGstatusMmState,
     .key = KEY_GS_MM_STATE,
     .split_key = 0,
     .wcdma_name = ""},
    {.command = "AT!GSTATUS?\r",
     .cut = figure_cut::kGstatusRxLevel,
     .key = KEY_GS_RX_LEVEL,
     .split_key = 0,
     .wcdma_name = ""},
};

void publish(int handle, const Figure &f, std::string_view value) {
  if (f.split_key != 0) {
    std::string_view mcc;
    std::string_view mnc;
    split_plmn(value, mcc, mnc);
    store_write_str(handle, f.key, mcc);
    store_write_str(handle, f.split_key, mnc);
    return;
  }
  store_write_str(handle, f.key, renamed_wcdma(value, f.wcdma_name));
}

// Runs the queries of a figure table in order, one exchange per command on
// the secondary port, and publishes every figure found. 1, or -1 when a
// reply said ERROR (its figures are still looked for). A failed exchange
// skips the figures of its query.
template <size_t N>
int publish_figures(int handle, const Figure (&figures)[N]) {
  int result = 1;
  char reply[LIB3G_REPLY_SIZE];
  ReplyView text;
  std::string_view asked;
  bool usable = false;
  for (const Figure &f : figures) {
    if (asked.empty() || asked != f.command) {
      asked = f.command;
      const Answer a = ask(kSecondaryPort, f.command, reply, Wait{0, 500000});
      usable = !a.failed();
      if (!usable) continue;
      text = a.reply;
      if (text.error_anywhere()) result = -1;
    }
    if (!usable) continue;
    std::string_view value;
    if (!cut_figure(text.text(), f.cut, value)) continue;
    if (f.key == KEY_IMSI && !is_imsi(value)) continue;
    publish(handle, f, value);
  }
  return result;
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
  const Answer a = ask(kPrimaryPort, kVersionCommand, reply, Wait{0, 300000});
  // No answer at all (a failed exchange or a modem too busy to answer
  // within the wait): the version read last time.
  if (!a.answered()) return read_version_cache(version);
  std::string_view line;
  switch (parse_version(a.reply, line)) {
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
