// The firmware version parser and the figure cutting of the modem
// information and extended status answers, on captured replies, each also
// with unsolicited reports slipped in.
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "captured_answers.h"
#include "case_names.h"
#include "status/parse.h"
#include "taken_reply.h"
#include "unsolicited_reports.h"

namespace {

using l3gtest::TakenReply;
using lib3g::FigureCut;
using lib3g::VersionAnswer;
using namespace l3gtest::captured;
using l3gtest::with_reports;
namespace cut = lib3g::figure_cut;

// The line is compared only for kVersion; the rows with another answer leave it empty.
struct VersionParseCase {
  const char *name;
  std::string reply;
  VersionAnswer answer;
  std::string line;  // for kVersion
};

void PrintTo(const VersionParseCase &c, std::ostream *os) { *os << c.name; }

class VersionParseTest : public ::testing::TestWithParam<VersionParseCase> {};

// Checks the answer and the output together: the line is set for kVersion and must be left as it
// was for kNoLine and kRejected. Every reply is also run with unsolicited reports in it, so a
// report must not be taken for the version line.
TEST_P(VersionParseTest, LineAfterTheTag) {
  const VersionParseCase &c = GetParam();
  for (const auto &v : with_reports(c.reply)) {
    // Built anew for each variant, and it must outlive the comparisons below: the parser hands
    // back a view, which owns no text.
    const TakenReply reply(v.reply, "AT+CGMR\r");
    std::string_view line = "untouched";
    EXPECT_EQ(lib3g::parse_version(reply.view(), line), c.answer) << v.label;
    // The label names the variant that failed, since all variants of a row run inside one test.
    EXPECT_EQ(line, c.answer == VersionAnswer::kVersion ? c.line : "untouched")
        << v.label;
  }
}

// The version is the text between the line feed that ends the tag's line and the next one, so its
// carriage return stays: "AT+CGMR\r\r\n11.608.12.02.00\r\n" gives "11.608.12.02.00\r". A missing
// line feed gives kNoLine, a missing tag kRejected. At the limit, 97 digits plus the carriage
// return put the second line feed 99 places after the first and are taken; 98 digits make it 100
// and are refused. In the tagged answer without echo, the line after the tag's own is blank, which
// leaves just "\r".
INSTANTIATE_TEST_SUITE_P(
    Modems, VersionParseTest,
    ::testing::Values(
        VersionParseCase{"Huawei E1550",
                         "AT+CGMR\r\r\n11.608.12.02.00\r\n\r\nOK\r\n",
                         VersionAnswer::kVersion, "11.608.12.02.00\r"},
        VersionParseCase{"ZTE MF627",
                         "AT+CGMR\r\r\nBD_P673A2V1.0.0B09\r\n\r\nOK\r\n",
                         VersionAnswer::kVersion, "BD_P673A2V1.0.0B09\r"},
        // Line feed to line feed 99: the longest line taken.
        VersionParseCase{"longest version line",
                         "AT+CGMR\r\r\n" + std::string(97, '7') +
                             "\r\n\r\nOK\r\n",
                         VersionAnswer::kVersion, std::string(97, '7') + "\r"},
        VersionParseCase{"version line too long",
                         "AT+CGMR\r\r\n" + std::string(98, '9') +
                             "\r\n\r\nOK\r\n",
                         VersionAnswer::kRejected, ""},
        VersionParseCase{"cut before the line ends", "AT+CGMR\r\r\n11.608.12",
                         VersionAnswer::kNoLine, ""},
        VersionParseCase{"cut in the echo", "AT+CGMR", VersionAnswer::kNoLine,
                         ""},
        VersionParseCase{"Huawei E160 ERROR", "AT+CGMR\r\r\nERROR\r\n",
                         VersionAnswer::kRejected, ""},
        // "ERROR" anywhere refuses, even before an answer that ends "OK".
        VersionParseCase{"late ERROR before the answer",
                         "\r\nERROR\r\nAT+CGMR\r\r\n11.608.12.02.00\r\n"
                         "\r\nOK\r\n",
                         VersionAnswer::kRejected, ""},
        VersionParseCase{"no echo, untagged",
                         "\r\n11.608.12.02.00\r\n\r\nOK\r\n",
                         VersionAnswer::kRejected, ""},
        // Without echo, a tagged answer: its own line is the tag's line.
        VersionParseCase{"no echo, tagged",
                         "\r\n+CGMR: 11.608.12.02.00\r\n\r\nOK\r\n",
                         VersionAnswer::kVersion, "\r"}),
    l3gtest::CaseName());

// An empty value and no value are different results: a pair of empty quotes is found and gives "",
// while nullopt means that cut_figure returns false and leaves its output alone.
struct CutCase {
  const char *name;
  const char *command;
  std::string reply;
  FigureCut cut;
  std::optional<std::string> value;  // none: the figure is not found
};

void PrintTo(const CutCase &c, std::ostream *os) { *os << c.name; }

class FigureCutTest : public ::testing::TestWithParam<CutCase> {};

// One parser serves all these answers, with the FigureCut saying how a given figure is cut. The
// rows therefore pair each cut with a captured answer and with replies that stop too early for it.
TEST_P(FigureCutTest, ValueCutOutOfTheAnswer) {
  const CutCase &c = GetParam();
  for (const auto &v : with_reports(c.reply)) {
    // The command is passed along because take_reply works on the reply to a particular exchange,
    // so it has to match the row's answer.
    const TakenReply reply(v.reply, c.command);
    std::string_view value = "untouched";
    // The flag is kept for its own check, as a figure may be found and still be empty.
    const bool found = lib3g::cut_figure(reply.text(), c.cut, value);
    EXPECT_EQ(found, c.value.has_value()) << v.label;
    // "untouched" stands for a row without a value, so a cut that fails but has already changed
    // its output is caught here too.
    EXPECT_EQ(std::string(value), c.value.value_or("untouched")) << v.label;
  }
}

// What is kept of the line's end depends on the cut: the serial number keeps its carriage return,
// the hardware version loses its closing quote and carriage return, and the system mode stops at a
// tab. Where the end that a cut looks for is absent, nothing is found, even if the figure itself
// looks complete. For the offset rows, the value in "System mode:   WCDMA" begins 15 characters
// after the label does. A reply that ends 13 characters in puts that offset past its end, one that
// ends 15 in puts it exactly there, and both must count as not found.
INSTANTIATE_TEST_SUITE_P(
    Answers, FigureCutTest,
    ::testing::Values(
        CutCase{"Huawei E1550 serial number", "ATI\r", kHuaweiAti, cut::kAtiFsn,
                "T2K7SB1981204567\r"},
        CutCase{"ZTE MF627 without serial number", "ATI\r",
                "ATI\r\r\nManufacturer: ZTE INCORPORATED\r\nModel: MF627\r\n"
                "\r\nOK\r\n",
                cut::kAtiFsn, std::nullopt},
        CutCase{"serial number cut after the label", "ATI\r",
                "ATI\r\r\nFSN: ", cut::kAtiFsn, std::nullopt},
        CutCase{"serial number without line end", "ATI\r",
                "ATI\r\r\nFSN: T2K7SB1981204567", cut::kAtiFsn, std::nullopt},
        CutCase{"Huawei E1550 hardware version", "AT^HVER\r", kHuaweiHver,
                cut::kHver, "CD25TCPV"},
        CutCase{"hardware version empty in quotes", "AT^HVER\r",
                "AT^HVER\r\r\n^HVER: \"\"\r\n\r\nOK\r\n", cut::kHver, ""},
        // Too short to drop the quote and the carriage return.
        CutCase{"hardware version line too short", "AT^HVER\r",
                "AT^HVER\r\r\n^HVER: \r\n\r\nOK\r\n", cut::kHver, std::nullopt},
        CutCase{"Sierra MC8790 PLMN past its tabs", "AT!GSMINFO?\r", kGsminfo,
                cut::kGsminfoPlmn, "26202\r"},
        CutCase{"Sierra MC8790 cell ID past its tab", "AT!GSMINFO?\r", kGsminfo,
                cut::kGsminfoCellId, "0x2C3A\r"},
        CutCase{"PLMN cut after the label", "AT!GSMINFO?\r",
                "AT!GSMINFO?\r\r\n!GSMINFO: \r\nPLMN:", cut::kGsminfoPlmn,
                std::nullopt},
        CutCase{"Sierra MC8790 IMSI after the echo", "AT+CIMI\r", kCimi,
                cut::kCimi, "262029876543210\r"},
        CutCase{"IMSI without echo", "AT+CIMI\r",
                "\r\n262029876543210\r\n\r\nOK\r\n", cut::kCimi, std::nullopt},
        CutCase{"IMSI without line end", "AT+CIMI\r",
                "AT+CIMI\r\r\n262029876543210", cut::kCimi, std::nullopt},
        CutCase{"Sierra MC8790 scrambling code", "AT+USET?\r", kUset,
                cut::kUsetPsc, "356\r"},
        CutCase{"scrambling code cut after the label", "AT+USET?\r",
                "\r\n+USET: UARFCN: 10588, PSC: ", cut::kUsetPsc, std::nullopt},
        CutCase{"Sierra MC8790 HSDPA category", "AT!HSDCAT?\r", kHsdcat,
                cut::kHsdpaCategory, "8\r"},
        CutCase{"Sierra MC8790 HSUPA category", "AT!HSUCAT?\r", kHsucat,
                cut::kHsupaCategory, "5\r"},
        CutCase{"HSDPA category cut after the label", "AT!HSDCAT?\r",
                "\r\n!HSDCAT: ", cut::kHsdpaCategory, std::nullopt},
        CutCase{"Sierra MC8790 RSCP from its dash", "AT+RSCP?\r", kRscp,
                cut::kRscp, "-87 dBm\r"},
        CutCase{"RSCP without line end", "AT+RSCP?\r", "\r\n+RSCP: -87",
                cut::kRscp, std::nullopt},
        CutCase{"RSCP without dash", "AT+RSCP?\r",
                "\r\n+RSCP: 87 dBm\r\n\r\nOK\r\n", cut::kRscp, std::nullopt},
        CutCase{"Sierra MC8790 temperature", "AT!GSTATUS?\r", kGstatus,
                cut::kGstatusTemperature, "40\r"},
        CutCase{"Sierra MC8790 system mode ends at its tab", "AT!GSTATUS?\r",
                kGstatus, cut::kGstatusSystemMode, "WCDMA"},
        CutCase{"Sierra MC8790 WCDMA band", "AT!GSTATUS?\r", kGstatus,
                cut::kGstatusWcdmaBand, "WCDMA 2100"},
        CutCase{"Sierra MC8790 WCDMA channel", "AT!GSTATUS?\r", kGstatus,
                cut::kGstatusWcdmaChannel, "10588"},
        CutCase{"Sierra MC8790 GMM state", "AT!GSTATUS?\r", kGstatus,
                cut::kGstatusGmmState, "REGISTERED"},
        CutCase{"Sierra MC8790 MM state", "AT!GSTATUS?\r", kGstatus,
                cut::kGstatusMmState, "IDLE"},
        CutCase{"Sierra MC8790 RX level keeps its tab", "AT!GSTATUS?\r",
                kGstatus, cut::kGstatusRxLevel, "-86\t\r"},
        CutCase{"temperature line too short for the count", "AT!GSTATUS?\r",
                "\r\n!GSTATUS: \r\nCurrent Time:  4765\t\tTemperature:\n"
                "Bootup Time:   2\t\tMode:        ONLINE\r\n\r\nOK\r\n",
                cut::kGstatusTemperature, std::nullopt},
        CutCase{"offset past the end of the reply", "AT!GSTATUS?\r",
                "\r\n!GSTATUS: \r\nSystem mode: ", cut::kGstatusSystemMode,
                std::nullopt},
        CutCase{"offset just at the end of the reply", "AT!GSTATUS?\r",
                "\r\n!GSTATUS: \r\nSystem mode:   ", cut::kGstatusSystemMode,
                std::nullopt},
        CutCase{"system mode without its tab", "AT!GSTATUS?\r",
                "\r\n!GSTATUS: \r\nSystem mode:   WCDMA\r\n\r\nOK\r\n",
                cut::kGstatusSystemMode, std::nullopt},
        CutCase{"Huawei E160 ERROR", "AT!GSTATUS?\r", "\r\nERROR\r\n",
                cut::kGstatusTemperature, std::nullopt}),
    l3gtest::CaseName());

using l3gtest::PlmnCase;

// The captured PLMN figures, and none at all.
std::vector<PlmnCase> plmn_split_cases() {
  // Copied into a vector so that one more row can be added without changing the shared table.
  std::vector<PlmnCase> cases(std::begin(l3gtest::kPlmnCases),
                              std::end(l3gtest::kPlmnCases));
  // A modem may give no PLMN figure, and the split has to cope with a text too short for either
  // code.
  cases.push_back({"empty", "", "", "", ""});
  return cases;
}

class PlmnSplitParseTest : public ::testing::TestWithParam<PlmnCase> {};

// split_plmn returns no success flag, so the two outputs are all there is to check.
TEST_P(PlmnSplitParseTest, CountryCodeThenNetworkCode) {
  const PlmnCase &c = GetParam();
  // Both start with text that is no code, so an output that the split fails to set shows up as a
  // mismatch.
  std::string_view mcc = "untouched";
  std::string_view mnc = "untouched";
  lib3g::split_plmn(c.plmn, mcc, mnc);
  EXPECT_EQ(mcc, c.mcc);
  EXPECT_EQ(mnc, c.mnc);
}

INSTANTIATE_TEST_SUITE_P(Plmns, PlmnSplitParseTest,
                         ::testing::ValuesIn(plmn_split_cases()),
                         l3gtest::CaseName());

// An empty wcdma_name means that no other name is configured, and the value is then expected back
// as it is.
struct RenameCase {
  const char *name;
  std::string value;
  std::string wcdma_name;
  std::string published;
};

void PrintTo(const RenameCase &c, std::ostream *os) { *os << c.name; }

class WcdmaRenameParseTest : public ::testing::TestWithParam<RenameCase> {};

// The result comes back as the return value, so no preset output is needed here as in the tests
// above.
TEST_P(WcdmaRenameParseTest, HspaNameForWcdma) {
  const RenameCase &c = GetParam();
  EXPECT_EQ(lib3g::renamed_wcdma(c.value, c.wcdma_name), c.published);
}

// A value that starts with "WCDMA" is replaced as a whole, not just in that word: "WCDMA 2100"
// with the name "HSPA850" becomes "HSPA850", and the 2100 is gone. The row "WCDM" guards against a
// match on a shorter prefix, and "GSM 900" shows that a configured name does not affect other
// bands.
INSTANTIATE_TEST_SUITE_P(
    Figures, WcdmaRenameParseTest,
    ::testing::Values(
        RenameCase{"Sierra MC8790 system mode", "WCDMA", "HSPA", "HSPA"},
        RenameCase{"Sierra MC8790 band", "WCDMA 2100", "HSPA850", "HSPA850"},
        RenameCase{"GSM band as is", "GSM 900", "HSPA850", "GSM 900"},
        RenameCase{"WCDM is no WCDMA", "WCDM", "HSPA", "WCDM"},
        RenameCase{"figure without a rename", "WCDMA", "", "WCDMA"}),
    l3gtest::CaseName());

}  // namespace
