// Device recognition's parsers, straight from the lines and replies that
// devices give: the hot-plug and card ID files, the model answers (each also
// with the unsolicited reports of Huawei-style sticks slipped in, taken for
// parsing as the queries take them) and the kernel's USB device list.
#include "device/parse.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "case_names.h"
#include "core/reply.h"
#include "core/usb_ids.h"
#include "fakes.h"
#include "lib_3g.h"
#include "unsolicited_reports.h"

namespace {

using l3gtest::CaseName;
using l3gtest::with_reports;
using lib3g::IdFields;
using lib3g::ModelAnswer;
using lib3g::ModelForm;
using lib3g::UsbId;

// A reply as the model queries hold it after the exchange: in a
// LIB3G_REPLY_SIZE buffer, taken for parsing for `command`.
class TakenReply {
 public:
  // The copy into the member buffer comes first because `take_reply` is given the buffer and the
  // command, not `reply`. `sizeof buffer_` caps the copy at the reply size the library itself
  // uses, so a test reply has to fit in there to be seen whole.
  TakenReply(const std::string &reply, const char *command) {
    lib3g::copy_out(buffer_, sizeof buffer_, reply);
    view_ = lib3g::ReplyView(lib3g::take_reply(buffer_, command));
  }
  // The view is handed out by value but does not carry the characters with it. Keep the
  // `TakenReply` in a named variable for as long as the view, or a name parsed from it, is in use,
  // as the tests below do.
  lib3g::ReplyView view() const { return view_; }

 private:
  // Zeroed and declared ahead of `view_`, which the constructor derives from it. The view is not
  // recomputed when a `TakenReply` is copied, so build a new one from the reply instead of
  // copying.
  char buffer_[LIB3G_REPLY_SIZE] = {};
  lib3g::ReplyView view_;
};

// ---- The hot-plug file and the card ID

struct IdLineCase {
  std::string name;
  std::string line;
  // Separate from `id` because 0 is also a value that can be read: "0 0 0" sets both flags with
  // IDs {0, 0}, while "1" alone gives the same IDs with both flags clear.
  bool has_vendor, has_product;
  UsbId id;  // the fields read; 0 for a field not read
};

// Googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of `IdLineCase`. Without it a failing case would be shown as raw bytes instead of by its name.
void PrintTo(const IdLineCase &c, std::ostream *os) { *os << c.name; }

// EXPECT rather than ASSERT, so one run shows every field that differs. The ID is compared even
// where a flag is false, which obliges the parsers to leave 0 in a field they did not read.
void expect_fields(const IdFields &f, const IdLineCase &c) {
  EXPECT_EQ(f.has_vendor, c.has_vendor);
  EXPECT_EQ(f.has_product, c.has_product);
  EXPECT_EQ(f.id, c.id);
}

// The empty class ties the parameter type to the suite name. Each parser has its own, since TEST_P
// and INSTANTIATE_TEST_SUITE_P are matched by this class and a shared one would run every list
// against every test.
class UsbserialLine : public ::testing::TestWithParam<IdLineCase> {};

TEST_P(UsbserialLine, FieldByField) {
  expect_fields(lib3g::parse_usbserial_line(GetParam().line), GetParam());
}

// A line is a number, which is skipped, then vendor and product in hex with or without "0x": "1
// fce d0cf" gives 0x0fce and 0xd0cf. Reading stops at the first part that does not fit, so "1 usb
// 1001" yields no product either, although 1001 could be read by itself.
INSTANTIATE_TEST_SUITE_P(
    Devices, UsbserialLine,
    ::testing::Values(
        IdLineCase{
            "Huawei E1550", "1 12d1 1001\n", true, true, {0x12d1, 0x1001}},
        IdLineCase{
            "Longcheer WM66", "3 1c9e 9603\n", true, true, {0x1c9e, 0x9603}},
        IdLineCase{"Sony Ericsson K800i",
                   "1 fce d0cf\n",
                   true,
                   true,
                   {0x0fce, 0xd0cf}},
        IdLineCase{"Huawei E1550 with 0x",
                   "1 0x12d1 0X1001",
                   true,
                   true,
                   {0x12d1, 0x1001}},
        IdLineCase{"vanished stick", "0 0 0\n", true, true, {0, 0}},
        IdLineCase{"vendor only", "1 12d1\n", true, false, {0x12d1, 0}},
        IdLineCase{"number only", "1\n", false, false, {0, 0}},
        IdLineCase{"no number first", "usb 12d1 1001\n", false, false, {0, 0}},
        IdLineCase{"vendor unreadable", "1 usb 1001\n", false, false, {0, 0}},
        IdLineCase{"empty line", "", false, false, {0, 0}}),
    CaseName());

// Shares `IdLineCase` with the hot-plug lines, but here no number leads. "1fe0" alone is therefore
// a vendor, where `parse_usbserial_line` takes a lone "1" as the number and reports nothing.
class CardIdLine : public ::testing::TestWithParam<IdLineCase> {};

TEST_P(CardIdLine, FieldByField) {
  expect_fields(lib3g::parse_card_id_line(GetParam().line), GetParam());
}

// In "card" the letters c and a are read as 0xca and r ends the number; the product would have to
// start at "rd", which is not hex, so its flag stays false. "none" fails on its first letter and
// gives no field.
INSTANTIATE_TEST_SUITE_P(
    Cards, CardIdLine,
    ::testing::Values(
        IdLineCase{"IPWireless", "2f2 100\n", true, true, {0x02f2, 0x0100}},
        IdLineCase{"iBurst", "2e3 2\n", true, true, {0x02e3, 0x0002}},
        IdLineCase{"padded", "1fe0 0003\n", true, true, {0x1fe0, 0x0003}},
        IdLineCase{"vendor only", "1fe0\n", true, false, {0x1fe0, 0}},
        IdLineCase{"unreadable", "none\n", false, false, {0, 0}},
        // As "%x": the hex letters a word begins with are a number.
        IdLineCase{"word with hex letters", "card\n", true, false, {0x00ca, 0}},
        IdLineCase{"empty line", "", false, false, {0, 0}}),
    CaseName());

// The three calls work on the same `id`, so their order matters: each expectation includes what
// the earlier lines left behind.
TEST(IdFields, OnlyWhatWasReadIsPutOver) {
  UsbId id{0x1111, 0x2222};
  // Only the vendor is read here. The parsed product is 0 with its flag clear, and copying it
  // regardless would wipe out 0x2222.
  lib3g::apply_id_fields(lib3g::parse_usbserial_line("1 12d1\n"), id);
  EXPECT_EQ(id, (UsbId{0x12d1, 0x2222}));
  // Nothing is read from this line, so the vendor put in by the previous call has to survive as
  // well.
  lib3g::apply_id_fields(lib3g::parse_usbserial_line("usb\n"), id);
  EXPECT_EQ(id, (UsbId{0x12d1, 0x2222}));
  lib3g::apply_id_fields(lib3g::parse_card_id_line("2f2 100\n"), id);
  EXPECT_EQ(id, (UsbId{0x02f2, 0x0100}));
}

// ---- "ATEI"

std::string sierra_ati(const std::string &model) {
  // The reply opens with the command's echo, which the Huawei and Novatel rows lack, so both
  // shapes are covered. An empty `model` leaves "Model: " with its space and line end, followed by
  // the revision line.
  return "ATEI\r\r\nManufacturer: Sierra Wireless, Incorporated\r\nModel: " +
         model + "\r\nRevision: M1.0.0\r\nIMEI: 012773002000006\r\n\r\nOK\r\n";
}

struct AteiCase {
  std::string name;
  std::string reply;
  // True says that a finished model line was found, not that it holds a name: the blank model row
  // expects true with an empty string.
  bool found;
  // Ignored when `found` is false; the test then expects the caller's variable to be unchanged.
  std::string model;
};

void PrintTo(const AteiCase &c, std::ostream *os) { *os << c.name; }

class AteiModel : public ::testing::TestWithParam<AteiCase> {};

TEST_P(AteiModel, WithAndWithoutReports) {
  const AteiCase &c = GetParam();
  // Every variant has to give the same result as the plain reply, so a row states its expectation
  // once. The trace label tells which variant failed.
  for (const auto &variant : with_reports(c.reply)) {
    SCOPED_TRACE(variant.label);
    const TakenReply reply(variant.reply, "ATEI\r");
    // A marker no reply contains. If the parser returned false but had still cleared or set
    // `model`, the second check would show it.
    std::string_view model = "untouched";
    EXPECT_EQ(lib3g::parse_atei_model(reply.view(), model), c.found);
    EXPECT_EQ(std::string(model), c.found ? c.model : "untouched");
  }
}

// A name counts only once its line has ended: "Model: E3131" with nothing after it is not found,
// as the rest may be missing. "Model:" directly followed by a line end takes its name from the
// next line, while "Model: " with a space before the line end is a blank name and does not run on
// into "Revision". A name of 150 characters comes back as its first 99.
INSTANTIATE_TEST_SUITE_P(
    Devices, AteiModel,
    ::testing::Values(
        AteiCase{"Sierra USB 306", sierra_ati("USB 306"), true, "USB 306"},
        AteiCase{"Huawei E1550",
                 "\r\nManufacturer: huawei\r\nModel: E1550\r\n"
                 "Revision: 11.608.12.02.21\r\nIMEI: 351234567890123\r\n"
                 "+GCAP: +CGSM,+DS,+ES\r\n\r\nOK\r\n",
                 true, "E1550"},
        AteiCase{"Novatel MC930D upper case label",
                 "\r\nMANUFACTURER: NOVATEL WIRELESS\r\nMODEL: MC930D\r\n"
                 "\r\nOK\r\n",
                 true, "MC930D"},
        AteiCase{"C motech CGU 629 band 4", sierra_ati("4, CGU-629 R1"), true,
                 "4, CGU-629 R1"},
        AteiCase{"blank model", sierra_ati(""), true, ""},
        AteiCase{"model on the next line",
                 "\r\nManufacturer: x\r\nModel:\r\nE1550\r\n\r\nOK\r\n", true,
                 "E1550"},
        AteiCase{"long model cut at 99", sierra_ati(std::string(150, 'L')),
                 true, std::string(99, 'L')},
        AteiCase{"Wavecom without a model line",
                 "\r\nWAVECOM MODEM\r\n\r\n900P\r\n\r\nOK\r\n", false, ""},
        AteiCase{"Huawei E3131 cut off after the model",
                 "\r\nManufacturer: huawei\r\nModel: E3131", false, ""},
        AteiCase{"cut off in the label",
                 "\r\nManufacturer: huawei\r\nModel:", false, ""},
        AteiCase{"silent modem", "", false, ""}),
    CaseName());

// ---- "AT+CGMM" and "AT+GMM"

const char *form_name(ModelForm form) {
  // Turns the form into words so that a failed comparison is readable. There is no default label,
  // which lets compilers that check enum switches point out a form added later without a name
  // here.
  switch (form) {
    case ModelForm::kTagged:
      return "tagged";
    case ModelForm::kTaggedNoValue:
      return "tagged, no value";
    case ModelForm::kShort:
      return "short";
    case ModelForm::kUntagged:
      return "untagged";
    case ModelForm::kUntaggedNoValue:
      return "untagged, no value";
  }
  return "?";
}

// One row type for both model commands; which parser runs is decided by the fixture the row is
// listed under.
struct ModelCase {
  std::string name;
  std::string reply;
  ModelForm form;
  std::string model;  // for kTagged and kUntagged
};

void PrintTo(const ModelCase &c, std::ostream *os) { *os << c.name; }

void expect_answer(const ModelAnswer &a, const ModelCase &c) {
  // One side is made a `std::string` on purpose. With two `const char *` operands EXPECT_EQ would
  // compare addresses instead of text.
  EXPECT_EQ(form_name(a.form), std::string(form_name(c.form)));
  // Two of the five forms carry a name. For the others the answer's name must be empty, whatever
  // the row has in `model`.
  const bool named =
      c.form == ModelForm::kTagged || c.form == ModelForm::kUntagged;
  EXPECT_EQ(std::string(a.name), named ? c.model : "");
}

class CgmmAnswer : public ::testing::TestWithParam<ModelCase> {};

TEST_P(CgmmAnswer, WithAndWithoutReports) {
  for (const auto &variant : with_reports(GetParam().reply)) {
    SCOPED_TRACE(variant.label);
    // The command must be the one `parse_cgmm_answer` belongs to, since the reply is taken for
    // parsing with it.
    const TakenReply reply(variant.reply, "AT+CGMM\r");
    expect_answer(lib3g::parse_cgmm_answer(reply.view()), GetParam());
  }
}

// An echo holds "+CGMM" too, so "AT+CGMM" followed by E160 is tagged. The limits count
// differently: a tagged value from the plus sign, 5 + 2 + 92 = 99 characters, an untagged one from
// the start of the reply with its line end, 2 + 97 = 99; one more and there is no value. An empty
// tagged value does not fall through to "OK". "+CSQ: 17,99" does pass as an untagged name here,
// and `is_bad_model_name` is what refuses it.
INSTANTIATE_TEST_SUITE_P(
    Devices, CgmmAnswer,
    ::testing::Values(
        ModelCase{"Huawei E1550", "\r\nE1550\r\n\r\nOK\r\n",
                  ModelForm::kUntagged, "E1550"},
        ModelCase{"Sierra MC8775 without leading line end",
                  "MC8775\r\n\r\nOK\r\n", ModelForm::kUntagged, "MC8775"},
        ModelCase{"Huawei E160 echo", "AT+CGMM\r\r\nE160\r\n\r\nOK\r\n",
                  ModelForm::kTagged, "E160"},
        ModelCase{"ZTE MF627", "\r\n+CGMM: MF627\r\n\r\nOK\r\n",
                  ModelForm::kTagged, "MF627"},
        ModelCase{"ZTE MF626 echo and tag",
                  "AT+CGMM\r\r\n+CGMM: \"MF626\"\r\n\r\nOK\r\n",
                  ModelForm::kTagged, "\"MF626\""},
        ModelCase{"band list",
                  "\r\n+CGMM: Multi-band WCDMA HSDPA HSUPA GSM EDGE "
                  "Modem\r\n\r\nOK\r\n",
                  ModelForm::kTagged,
                  "Multi-band WCDMA HSDPA HSUPA GSM EDGE Modem"},
        ModelCase{"report glued to the tag", "\r\n+CGMM:^RSSI:19\r\n\r\nOK\r\n",
                  ModelForm::kTagged, "RSSI:19"},
        ModelCase{"tagged value cut off", "\r\n+CGMM: E1550",
                  ModelForm::kTaggedNoValue, ""},
        ModelCase{"empty tagged value", "\r\n+CGMM: \r\n\r\nOK\r\n",
                  ModelForm::kTaggedNoValue, ""},
        // The tagged value must end within 99 characters of the tag.
        ModelCase{"tagged value ending at 99 characters",
                  "\r\n+CGMM: " + std::string(92, 'V') + "\r\n\r\nOK\r\n",
                  ModelForm::kTagged, std::string(92, 'V')},
        ModelCase{"tagged value ending at 100 characters",
                  "\r\n+CGMM: " + std::string(93, 'V') + "\r\n\r\nOK\r\n",
                  ModelForm::kTaggedNoValue, ""},
        ModelCase{"tagged value past 99 characters",
                  "\r\n+CGMM: " + std::string(95, 'V') + "\r\n\r\nOK\r\n",
                  ModelForm::kTaggedNoValue, ""},
        ModelCase{"signal answer on the shared port",
                  "\r\n+CSQ: 17,99\r\n\r\nOK\r\n", ModelForm::kUntagged,
                  "+CSQ: 17,99"},
        ModelCase{"untagged cut off", "E1550", ModelForm::kUntaggedNoValue, ""},
        ModelCase{"untagged line ending at 99 characters",
                  "\r\n" + std::string(97, 'U') + "\r\n\r\nOK\r\n",
                  ModelForm::kUntagged, std::string(97, 'U')},
        ModelCase{"untagged line ending at 100 characters",
                  "\r\n" + std::string(98, 'U') + "\r\n\r\nOK\r\n",
                  ModelForm::kUntaggedNoValue, ""},
        ModelCase{"untagged past 99 characters",
                  "\r\n" + std::string(120, 'U') + "\r\n",
                  ModelForm::kUntaggedNoValue, ""},
        ModelCase{"two characters", "OK", ModelForm::kShort, ""},
        ModelCase{"silent modem", "", ModelForm::kShort, ""},
        // Huawei E303: a boot report alone within the wait is no answer.
        ModelCase{"Huawei E303 boot report alone",
                  "\r\n^BOOT:20952457,0,0,0,72\r\n", ModelForm::kShort, ""}),
    CaseName());

// The same expectations as for "AT+CGMM", but against `parse_gmm_answer`, whose tag is "+GMM".
class GmmAnswer : public ::testing::TestWithParam<ModelCase> {};

TEST_P(GmmAnswer, WithAndWithoutReports) {
  for (const auto &variant : with_reports(GetParam().reply)) {
    SCOPED_TRACE(variant.label);
    const TakenReply reply(variant.reply, "AT+GMM\r");
    expect_answer(lib3g::parse_gmm_answer(reply.view()), GetParam());
  }
}

// The K800i appears three ways: after "+GMM: ", after the echo, which contains the tag as well,
// and bare, which is the untagged form. An echo with nothing behind it is a tagged answer without
// a value, and so differs from silence, which is short.
INSTANTIATE_TEST_SUITE_P(
    Devices, GmmAnswer,
    ::testing::Values(
        ModelCase{"Sony Ericsson K800i", "\r\n+GMM: K800i\r\n\r\nOK\r\n",
                  ModelForm::kTagged, "K800i"},
        ModelCase{"Sony Ericsson K800i echo", "AT+GMM\r\r\nK800i\r\n\r\nOK\r\n",
                  ModelForm::kTagged, "K800i"},
        ModelCase{"Sony Ericsson K800i untagged", "\r\nK800i\r\n\r\nOK\r\n",
                  ModelForm::kUntagged, "K800i"},
        // The tag "+CGMM" is not "+GMM": an older command's echo is the
        // first line, which the naming then refuses as a name.
        ModelCase{"echo of AT CGMM", "AT+CGMM\r\r\nOK\r\n",
                  ModelForm::kUntagged, "AT+CGMM"},
        ModelCase{"tagged value cut off", "\r\n+GMM: K800i",
                  ModelForm::kTaggedNoValue, ""},
        ModelCase{"empty tagged value", "\r\n+GMM: \r\n\r\nOK\r\n",
                  ModelForm::kTaggedNoValue, ""},
        ModelCase{"echo alone", "AT+GMM\r\r\n", ModelForm::kTaggedNoValue, ""},
        ModelCase{"two characters", "OK", ModelForm::kShort, ""},
        ModelCase{"silent phone", "", ModelForm::kShort, ""}),
    CaseName());

struct NameCase {
  std::string name;
  std::string model;
  // True means the text must not be used as a model name.
  bool bad;
};

void PrintTo(const NameCase &c, std::ostream *os) { *os << c.name; }

class ReportedNameJudged : public ::testing::TestWithParam<NameCase> {};

TEST_P(ReportedNameJudged, EchoOrReport) {
  EXPECT_EQ(lib3g::is_bad_model_name(GetParam().model), GetParam().bad);
}

// "RSSI:19" is listed without its caret because that is what `parse_cgmm_answer` leaves of a
// report glued to the tag. "cops" shows that the match minds upper case. An empty name is not
// called bad, so a caller that needs a name has to test for emptiness separately.
INSTANTIATE_TEST_SUITE_P(
    Names, ReportedNameJudged,
    ::testing::Values(
        NameCase{"CGMM echo", "AT+CGMM", true},
        NameCase{"Huawei boot report", "^BOOT:20952457,0,0,0,72", true},
        NameCase{"Huawei signal report", "^RSSI:19", true},
        NameCase{"Huawei report after the tag", "RSSI:19", true},
        NameCase{"Huawei flow report", "^DSFLOWRPT:0000", true},
        NameCase{"Huawei mode report", "^MODE:5,4", true},
        NameCase{"signal answer", "+CSQ: 17,99", true},
        NameCase{"operator answer", "+COPS: 0,0,\"vodafone\"", true},
        NameCase{"Huawei E1550", "E1550", false},
        NameCase{"lower case cops", "cops", false},
        NameCase{"empty", "", false}),
    CaseName());

// ---- Lines of the kernel's USB device list

// How each line of a list is classified, for the Huawei E1550
// (12d1:1001) where a device is asked about.
struct ListLineCase {
  std::string name;
  std::string line;
  // Filled by position in the rows below, so reordering these five would silently change what the
  // rows expect. They are independent: a line may name the device without being its device line.
  bool device_line, names_device, next_block, storage, rndis;
};

void PrintTo(const ListLineCase &c, std::ostream *os) { *os << c.name; }

class DeviceListLine : public ::testing::TestWithParam<ListLineCase> {};

TEST_P(DeviceListLine, Classified) {
  const ListLineCase &c = GetParam();
  // Just the first two checks take a device; the other three judge the line by itself, whichever
  // stick it belongs to.
  const UsbId e1550 = lib3g::modem::kHuaweiE1550;
  EXPECT_EQ(lib3g::is_device_line(c.line, e1550), c.device_line);
  EXPECT_EQ(lib3g::names_device(c.line, e1550), c.names_device);
  EXPECT_EQ(lib3g::opens_next_block(c.line), c.next_block);
  EXPECT_EQ(lib3g::is_storage_interface(c.line), c.storage);
  EXPECT_EQ(lib3g::is_rndis_interface(c.line), c.rndis);
}

// The IDs must stand in a "P:" line to make it the device line; in a product string they merely
// name the device. Storage (class 08) and RNDIS (classes e0 and ef in these rows) count on "I:*"
// lines, where the star marks the active configuration. The same class on a "D:" or "A:" line, or
// on "I:" without the star, does not count.
INSTANTIATE_TEST_SUITE_P(
    Lines, DeviceListLine,
    ::testing::Values(
        ListLineCase{"Huawei E1550 device line",
                     "P:  Vendor=12d1 ProdID=1001 Rev= 0.00\n", true, true,
                     false, false, false},
        ListLineCase{"Huawei E1550 topology",
                     "T:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  3 "
                     "Spd=480  MxCh= 0\n",
                     false, false, true, false, false},
        ListLineCase{"Huawei E1550 product string",
                     "S:  Product=HUAWEI Mobile\n", false, false, false, false,
                     false},
        ListLineCase{"Huawei E1550 vendor interface",
                     "I:* If#= 0 Alt= 0 #EPs= 3 Cls=ff(vend.) Sub=ff "
                     "Prot=ff Driver=option\n",
                     false, false, false, false, false},
        ListLineCase{"Huawei E1550 card reader",
                     "I:* If#= 3 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 "
                     "Prot=50 Driver=usb-storage\n",
                     false, false, false, true, false},
        ListLineCase{"ZTE MF627 device line",
                     "P:  Vendor=19d2 ProdID=2000 Rev= 0.00\n", false, false,
                     false, false, false},
        ListLineCase{"ZTE MF627 installer storage",
                     "I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 "
                     "Prot=50 Driver=usb-storage\n",
                     false, false, false, true, false},
        ListLineCase{"HTC RNDIS interface",
                     "I:* If#= 0 Alt= 0 #EPs= 1 Cls=e0(wlcon) Sub=01 "
                     "Prot=03 Driver=rndis_host\n",
                     false, false, false, false, true},
        ListLineCase{"HTC misc interface",
                     "I:* If#= 0 Alt= 0 #EPs= 1 Cls=ef(misc ) Sub=01 "
                     "Prot=01 Driver=rndis_host\n",
                     false, false, false, false, true},
        ListLineCase{"HTC device class",
                     "D:  Ver= 2.00 Cls=ef(misc ) Sub=01 Prot=01 MxPS=64 "
                     "#Cfgs=  1\n",
                     false, false, false, false, false},
        ListLineCase{"HTC interface association",
                     "A:  FirstIf#= 0 IfCount= 2 Cls=e0(wlcon) Sub=01 "
                     "Prot=03\n",
                     false, false, false, false, false},
        ListLineCase{"HTC interface not active",
                     "I:  If#= 0 Alt= 0 #EPs= 1 Cls=e0(wlcon) Sub=01 "
                     "Prot=03 Driver=(none)\n",
                     false, false, false, false, false},
        ListLineCase{"storage interface not active",
                     "I:  If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 "
                     "Prot=50 Driver=(none)\n",
                     false, false, false, false, false},
        // The device line names its IDs in lower case only.
        ListLineCase{"upper case IDs",
                     "P:  Vendor=12D1 ProdID=1001 Rev= 0.00\n", false, false,
                     false, false, false},
        ListLineCase{"the IDs inside another line",
                     "S:  Product=Vendor=12d1 ProdID=1001\n", false, true,
                     false, false, false},
        ListLineCase{"empty line", "", false, false, false, false, false}),
    CaseName());

struct StringLineCase {
  std::string name;
  // `tag` has to open the line and `text` has to follow it at once; what comes after the text is
  // free.
  std::string line, tag, text;
  bool expected;
};

void PrintTo(const StringLineCase &c, std::ostream *os) { *os << c.name; }

class DeviceStringLine : public ::testing::TestWithParam<StringLineCase> {};

TEST_P(DeviceStringLine, TagThenText) {
  const StringLineCase &c = GetParam();
  EXPECT_EQ(lib3g::is_string_line(c.line, c.tag, c.text), c.expected);
}

// "HUAWEI" matches "HUAWEI Technology" because the text is a prefix of the value. A text longer
// than what is left of the line, "USB 306" against "USB", is a plain mismatch. An empty text
// matches any line with the tag, so the tag alone can be tested that way. One space ahead of the
// tag is enough to fail.
INSTANTIATE_TEST_SUITE_P(
    Lines, DeviceStringLine,
    ::testing::Values(
        StringLineCase{"Huawei E1550 manufacturer",
                       "S:  Manufacturer=HUAWEI Technology\n",
                       "S:  Manufacturer=", "HUAWEI", true},
        StringLineCase{"Eston MLW manufacturer",
                       "S:  Manufacturer=Eston Technologies\n",
                       "S:  Manufacturer=", "Eston Technologies", true},
        StringLineCase{"Airplus MCD 800 serial number",
                       "S:  SerialNumber=Data Interface\n",
                       "S:  SerialNumber=", "Data Interface", true},
        StringLineCase{"Airplus serial text as manufacturer",
                       "S:  Manufacturer=Data Interface\n",
                       "S:  SerialNumber=", "Data Interface", false},
        StringLineCase{"Sierra USB 306 product", "S:  Product=USB 306\n",
                       "S:  Product=", "USB 307", false},
        StringLineCase{"text longer than the line", "S:  Product=USB",
                       "S:  Product=", "USB 306", false},
        StringLineCase{"tag not at the start",
                       " S:  Manufacturer=HUAWEI Technology\n",
                       "S:  Manufacturer=", "HUAWEI", false},
        StringLineCase{"empty text", "S:  Manufacturer=HTC\n",
                       "S:  Manufacturer=", "", true}),
    CaseName());

struct WmFlagCase {
  std::string name;
  std::string line;
  // The number as read, not reduced to 0 or 1: "2" and "-1" come back unchanged.
  int expected;
};

void PrintTo(const WmFlagCase &c, std::ostream *os) { *os << c.name; }

class WmFlagLine : public ::testing::TestWithParam<WmFlagCase> {};

TEST_P(WmFlagLine, Number) {
  EXPECT_EQ(lib3g::parse_wm_flag(GetParam().line), GetParam().expected);
}

// Leading blanks are skipped. A line without a number and an empty one both give 0, so the result
// cannot tell a cleared flag from an unreadable line.
INSTANTIATE_TEST_SUITE_P(Flags, WmFlagLine,
                         ::testing::Values(WmFlagCase{"set", "1\n", 1},
                                           WmFlagCase{"cleared", "0\n", 0},
                                           WmFlagCase{"padded", "  2\n", 2},
                                           WmFlagCase{"negative", "-1\n", -1},
                                           WmFlagCase{"no number", "x\n", 0},
                                           WmFlagCase{"empty", "", 0}),
                         CaseName());

}  // namespace
