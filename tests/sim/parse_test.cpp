// The SIM and PIN reply parsers, straight from tables of captured replies.
// Every reply is also read with unsolicited reports slipped in, taken for
// parsing as the exchange takes it.
#include "sim/parse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>
#include <string>

#include "case_names.h"
#include "core/reply.h"
#include "core/states.h"
#include "lib_3g.h"
#include "sim/pin.h"
#include "unsolicited_reports.h"

namespace {

using l3gtest::CaseName;
using l3gtest::with_reports;
using lib3g::CmeError;
using lib3g::CpinVerdict;
using lib3g::ReplyView;
namespace pin_state = lib3g::pin_state;

// A reply as the exchange leaves it: in a LIB3G_REPLY_SIZE buffer, taken
// for parsing after `command`.
class Taken {
 public:
  // Copies at most LIB3G_REPLY_SIZE - 1 bytes, so a longer reply is cut and the last byte stays
  // zero.
  Taken(const std::string &reply, const char *command) {
    // The copy below brings no terminator of its own; the zeroed buffer supplies it, and an empty
    // reply reads as an empty string.
    std::memset(buffer_, 0, sizeof buffer_);
    std::memcpy(buffer_, reply.data(),
                std::min(reply.size(), sizeof buffer_ - 1));
    // take_reply gets the command as well as the buffer, so a test has to pass the command its
    // reply belongs to.
    view_ = ReplyView(lib3g::take_reply(buffer_, command));
  }
  // The tests hold the Taken object in a local variable for as long as they read its view, since
  // the view is made from the buffer inside it.
  ReplyView view() const { return view_; }

 private:
  char buffer_[LIB3G_REPLY_SIZE];
  ReplyView view_;
};

// ---- "AT+CPIN?"

struct CpinCase {
  // One reply to AT+CPIN? with both stages of its reading: the verdict, and the PIN state that the
  // verdict is turned into.
  const char *name;
  const char *reply;
  CpinVerdict verdict;
  int state;
};
// GoogleTest finds this overload through the type's namespace and prints the case by name in a
// failure, not as raw bytes.
void PrintTo(const CpinCase &c, std::ostream *os) { *os << c.name; }

class CpinParse : public ::testing::TestWithParam<CpinCase> {};

// Checks the verdict apart from the state because several verdicts share one state: kBusy and
// kUndetermined both become pin_state::kUndetermined, so a mix-up of the two would not show in the
// state alone.
TEST_P(CpinParse, VerdictAndPinState) {
  const CpinCase &c = GetParam();
  for (const auto &variant : with_reports(c.reply)) {
    // Adds the variant's label to a failure, which tells whether the plain reply or one with a
    // slipped-in report broke the parser.
    SCOPED_TRACE(variant.label);
    const Taken taken(variant.reply, "AT+CPIN?\r");
    const CpinVerdict verdict = lib3g::classify_cpin(taken.view());
    EXPECT_EQ(verdict, c.verdict);
    EXPECT_EQ(lib3g::pin_state_of(verdict), c.state);
  }
}

// The words are matched without regard to case, and a blank after the tag is optional. "PH-NET
// PIN" must not pass for a SIM PIN request. Errors count as no SIM except for a busy SIM, given as
// text or as 14, which stays undetermined. GoogleTest needs distinct test names within a table, so
// a new entry needs a name of its own.
INSTANTIATE_TEST_SUITE_P(
    CapturedReplies, CpinParse,
    ::testing::Values(
        CpinCase{"Huawei E1550 ready", "\r\n+CPIN: READY\r\n\r\nOK\r\n",
                 CpinVerdict::kReady, pin_state::kReady},
        CpinCase{"ZTE MF627 ready, no blank", "\r\n+CPIN:READY\r\n\r\nOK\r\n",
                 CpinVerdict::kReady, pin_state::kReady},
        CpinCase{"Huawei E160 PIN", "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n",
                 CpinVerdict::kPinNeeded, pin_state::kPinOrPukNeeded},
        // "SIM PIN" is read as a prefix: the PIN2 request counts as a PIN.
        CpinCase{"Huawei E160 PIN2", "\r\n+CPIN: SIM PIN2\r\n\r\nOK\r\n",
                 CpinVerdict::kPinNeeded, pin_state::kPinOrPukNeeded},
        CpinCase{"Sierra PUK", "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n",
                 CpinVerdict::kPinNeeded, pin_state::kPinOrPukNeeded},
        CpinCase{"lower-case words", "\r\n+CPIN: sim puk\r\n\r\nOK\r\n",
                 CpinVerdict::kPinNeeded, pin_state::kPinOrPukNeeded},
        CpinCase{"lower-case ready", "\r\n+CPIN: ready\r\n\r\nOK\r\n",
                 CpinVerdict::kReady, pin_state::kReady},
        CpinCase{"echoed query", "AT+CPIN?\r\r\n+CPIN: READY\r\n\r\nOK\r\n",
                 CpinVerdict::kReady, pin_state::kReady},
        CpinCase{"network lock", "\r\n+CPIN: PH-NET PIN\r\n\r\nOK\r\n",
                 CpinVerdict::kUndetermined, pin_state::kUndetermined},
        CpinCase{"cut short after the tag", "\r\n+CPIN:",
                 CpinVerdict::kUndetermined, pin_state::kUndetermined},
        CpinCase{"Huawei E303 no SIM", "\r\n+CME ERROR: SIM not inserted\r\n",
                 CpinVerdict::kError, pin_state::kNoSim},
        CpinCase{"ZTE MF627 no SIM, numeric", "\r\n+CME ERROR: 10\r\n",
                 CpinVerdict::kError, pin_state::kNoSim},
        CpinCase{"Wavecom SIM failure, numeric", "\r\n+CME ERROR: 13\r\n",
                 CpinVerdict::kError, pin_state::kNoSim},
        CpinCase{"SIM busy", "\r\n+CME ERROR: SIM busy\r\n", CpinVerdict::kBusy,
                 pin_state::kUndetermined},
        CpinCase{"SIM busy, numeric", "\r\n+CME ERROR: 14\r\n",
                 CpinVerdict::kBusy, pin_state::kUndetermined},
        CpinCase{"plain error", "\r\nERROR\r\n", CpinVerdict::kError,
                 pin_state::kNoSim},
        CpinCase{"only OK", "\r\nOK\r\n", CpinVerdict::kUndetermined,
                 pin_state::kUndetermined},
        CpinCase{"silent", "", CpinVerdict::kUndetermined,
                 pin_state::kUndetermined}),
    CaseName());

// ---- "+CME ERROR:" reports

struct CmeCase {
  // A reply with the meaning of its error report and whether it says that the entered PIN was
  // wrong.
  const char *name;
  const char *reply;
  CmeError meaning;
  bool rejected;
};
void PrintTo(const CmeCase &c, std::ostream *os) { *os << c.name; }

class CmeErrorParse : public ::testing::TestWithParam<CmeCase> {};

// Both functions read the same text. Only kIncorrectPassword counts as a rejected PIN in these
// cases; a busy SIM or a PUK request is an error but says nothing against the PIN.
TEST_P(CmeErrorParse, MeaningAndPinRejection) {
  const CmeCase &c = GetParam();
  for (const auto &variant : with_reports(c.reply)) {
    SCOPED_TRACE(variant.label);
    const Taken taken(variant.reply, "AT+CPIN=\r");
    EXPECT_EQ(lib3g::cme_error(taken.view().text()), c.meaning);
    EXPECT_EQ(lib3g::is_pin_rejected(taken.view().text()), c.rejected);
  }
}

// The number has to match as a whole: 100 and 1 share digits with listed codes and still give
// kOther. A report without a code is kOther too, while kNone is kept for replies without a "+CME
// ERROR:" report, plain ERROR included.
INSTANTIATE_TEST_SUITE_P(
    CapturedReplies, CmeErrorParse,
    ::testing::Values(
        CmeCase{"numeric 16", "\r\n+CME ERROR: 16\r\n",
                CmeError::kIncorrectPassword, true},
        CmeCase{"incorrect password", "\r\n+CME ERROR: incorrect password\r\n",
                CmeError::kIncorrectPassword, true},
        CmeCase{"numeric 14", "\r\n+CME ERROR: 14\r\n", CmeError::kSimBusy,
                false},
        CmeCase{"numeric 12", "\r\n+CME ERROR: 12\r\n",
                CmeError::kSimPukRequired, false},
        CmeCase{"numeric 100", "\r\n+CME ERROR: 100\r\n", CmeError::kOther,
                false},
        CmeCase{"numeric 1", "\r\n+CME ERROR: 1\r\n", CmeError::kOther, false},
        CmeCase{"no code", "\r\n+CME ERROR:\r\n", CmeError::kOther, false},
        CmeCase{"OK", "\r\nOK\r\n", CmeError::kNone, false},
        CmeCase{"plain ERROR", "\r\nERROR\r\n", CmeError::kNone, false}),
    CaseName());

// ---- "AT$$CHV1?"

struct Chv1Case {
  // What parse_chv1 should leave in the record: five remainders of the reply and four fields.
  // Cases that do not parse leave both arrays as null pointers, which the test never reads.
  const char *name;
  const char *reply;
  bool parsed;
  std::array<const char *, 5> rest;
  std::array<const char *, 4> field;
};
void PrintTo(const Chv1Case &c, std::ostream *os) { *os << c.name; }

class Chv1Parse : public ::testing::TestWithParam<Chv1Case> {};

// The first remainder starts at the tag, the second at the blank and the other three at the commas
// in turn. Each field is the character right after the blank or comma: for "1,0,1,1" the third
// remainder begins ",0,1,1" and gives the second field, "0".
TEST_P(Chv1Parse, RemaindersAndFields) {
  const Chv1Case &c = GetParam();
  for (const auto &variant : with_reports(c.reply)) {
    SCOPED_TRACE(variant.label);
    const Taken taken(variant.reply, "AT$$CHV1?\r");
    lib3g::Chv1Record record;
    // The marker text shows two things: a failed parse leaves the record alone, and a successful
    // one writes each entry, even those that come out empty.
    record.rest.fill("untouched");
    record.field.fill("untouched");
    ASSERT_EQ(lib3g::parse_chv1(taken.view(), record), c.parsed);
    // The expected text is picked by c.parsed first, so the null pointers of a case that does not
    // parse are not compared.
    for (size_t i = 0; i < record.rest.size(); ++i)
      EXPECT_EQ(record.rest[i], c.parsed ? c.rest[i] : "untouched") << i;
    for (size_t i = 0; i < record.field.size(); ++i)
      EXPECT_EQ(record.field[i], c.parsed ? c.field[i] : "untouched") << i;
  }
}

// A blank after the tag is required, and without it the whole record is refused. Missing commas
// are not an error: "1,0" still parses, with the last two remainders and fields empty. A field
// with nothing before the next comma or line end is empty as well.
INSTANTIATE_TEST_SUITE_P(
    CapturedReplies, Chv1Parse,
    ::testing::Values(
        Chv1Case{"C-motech CNU-680E PIN needed",
                 "\r\n$$CHV1: 1,0,1,1\r\n\r\nOK\r\n",
                 true,
                 {{"CHV1: 1,0,1,1\r\n\r\nOK\r\n", " 1,0,1,1\r\n\r\nOK\r\n",
                   ",0,1,1\r\n\r\nOK\r\n", ",1,1\r\n\r\nOK\r\n",
                   ",1\r\n\r\nOK\r\n"}},
                 {{"1", "0", "1", "1"}}},
        Chv1Case{"C-motech CNU-680 ready",
                 "\r\n$$CHV1: 1,0,1,0\r\n\r\nOK\r\n",
                 true,
                 {{"CHV1: 1,0,1,0\r\n\r\nOK\r\n", " 1,0,1,0\r\n\r\nOK\r\n",
                   ",0,1,0\r\n\r\nOK\r\n", ",1,0\r\n\r\nOK\r\n",
                   ",0\r\n\r\nOK\r\n"}},
                 {{"1", "0", "1", "0"}}},
        // A field longer than one character counts by its first.
        Chv1Case{"two-digit field",
                 "\r\n$$CHV1: 10,0,1,0\r\n\r\nOK\r\n",
                 true,
                 {{"CHV1: 10,0,1,0\r\n\r\nOK\r\n", " 10,0,1,0\r\n\r\nOK\r\n",
                   ",0,1,0\r\n\r\nOK\r\n", ",1,0\r\n\r\nOK\r\n",
                   ",0\r\n\r\nOK\r\n"}},
                 {{"1", "0", "1", "0"}}},
        Chv1Case{"two fields only",
                 "\r\n$$CHV1: 1,0\r\n",
                 true,
                 {{"CHV1: 1,0\r\n", " 1,0\r\n", ",0\r\n", "", ""}},
                 {{"1", "0", "", ""}}},
        Chv1Case{"empty fields",
                 "\r\n$$CHV1: ,,,\r\n",
                 true,
                 {{"CHV1: ,,,\r\n", " ,,,\r\n", ",,,\r\n", ",,\r\n", ",\r\n"}},
                 {{"", "", "", ""}}},
        Chv1Case{"no blank after the tag", "\r\n$$CHV1:\r\n", false, {}, {}},
        Chv1Case{"no blank at all",
                 "\r\n$$CHV1:1,0,1,0\r\n\r\nOK\r\n",
                 false,
                 {},
                 {}},
        Chv1Case{"no CHV1 record", "\r\nERROR\r\n", false, {}, {}}),
    CaseName());

// ---- The probes of get_sim_status and the vendor 0x1edf queries: answers
// judged to a PIN state

// One parser of this kind, the command whose answer it reads, and one
// captured answer with the state it stands for.
struct StateCase {
  // Holding the parser as a function pointer lets one test body serve four parsers; the command
  // travels along because the reply is taken for parsing with it.
  const char *name;
  int (*parse)(ReplyView);
  const char *command;
  const char *reply;
  int state;
};
void PrintTo(const StateCase &c, std::ostream *os) { *os << c.name; }

// This helper and the three after it tie a parser to the command it belongs to, so a table entry
// cannot pair them wrongly.
StateCase cad(const char *name, const char *reply, int state) {
  return {name, lib3g::classify_cad, "AT+CAD?\r", reply, state};
}
StateCase skt_probe(const char *name, const char *reply, int state) {
  return {name, lib3g::classify_skt_pin, "AT*SKT*PIN?\r", reply, state};
}
// Uses the same command as skt_probe but another parser, with looser rules: the digits count
// wherever they stand, not just in four fixed answers.
StateCase vendor_skt(const char *name, const char *reply, int state) {
  return {name, lib3g::classify_vendor_skt_pin, "AT*SKT*PIN?\r", reply, state};
}
StateCase rwpin(const char *name, const char *reply, int state) {
  return {name, lib3g::classify_rwpin, "AT$RWPIN\r", reply, state};
}

class StateParse : public ::testing::TestWithParam<StateCase> {};

// Runs the case's own parser over each variant. The tables below share this test, and each gives
// its instantiation a prefix of its own.
TEST_P(StateParse, PinState) {
  const StateCase &c = GetParam();
  for (const auto &variant : with_reports(c.reply)) {
    SCOPED_TRACE(variant.label);
    const Taken taken(variant.reply, c.command);
    EXPECT_EQ(c.parse(taken.view()), c.state);
  }
}

// A 0 wins over a 1: "1,0" is read as not ready although the 1 comes first. An answer without
// either digit is undetermined, not a missing card.
INSTANTIATE_TEST_SUITE_P(
    CadAnswers, StateParse,
    ::testing::Values(
        cad("R-UIM ready", "\r\n+CAD: 1\r\n\r\nOK\r\n", pin_state::kReady),
        cad("R-UIM absent", "\r\n+CAD: 0\r\n\r\nOK\r\n",
            pin_state::kPinOrPukNeeded),
        cad("R-UIM both digits", "\r\n+CAD: 1,0\r\n\r\nOK\r\n",
            pin_state::kPinOrPukNeeded),
        cad("R-UIM no digit", "\r\nOK\r\n", pin_state::kUndetermined),
        cad("R-UIM error", "\r\nERROR\r\n", pin_state::kUndetermined)),
    CaseName());

// The accepted answers are 0,3 and 5,2 for ready and 1,3 and 1,2 for locked. A single blank after
// the colon is enough to make the answer undetermined.
INSTANTIATE_TEST_SUITE_P(
    SktPinProbeAnswers, StateParse,
    ::testing::Values(
        skt_probe("SKT ready", "\r\n*SKT*PIN:0,3\r\n\r\nOK\r\n",
                  pin_state::kReady),
        skt_probe("SKT locked", "\r\n*SKT*PIN:1,3\r\n\r\nOK\r\n",
                  pin_state::kPinOrPukNeeded),
        skt_probe("SKT ready, mode 2", "\r\n*SKT*PIN:5,2\r\n\r\nOK\r\n",
                  pin_state::kReady),
        skt_probe("SKT locked, mode 2", "\r\n*SKT*PIN:1,2\r\n\r\nOK\r\n",
                  pin_state::kPinOrPukNeeded),
        skt_probe("SKT other", "\r\n*SKT*PIN:2,2\r\n\r\nOK\r\n",
                  pin_state::kUndetermined),
        // Only the four answers as they stand count.
        skt_probe("SKT with a blank", "\r\n*SKT*PIN: 0,3\r\n\r\nOK\r\n",
                  pin_state::kUndetermined),
        skt_probe("SKT error", "\r\nERROR\r\n", pin_state::kUndetermined)),
    CaseName());

// For answers such as 0,3 or 1,2 the result agrees with the probe above. The two parsers part on
// 0,1, which has both digits and counts as locked here.
INSTANTIATE_TEST_SUITE_P(
    VendorSktPinAnswers, StateParse,
    ::testing::Values(
        vendor_skt("Airplus MCD-650 ready", "\r\n*SKT*PIN:0,3\r\n\r\nOK\r\n",
                   pin_state::kReady),
        vendor_skt("Airplus MCD-650 locked", "\r\n*SKT*PIN:1,3\r\n\r\nOK\r\n",
                   pin_state::kPinOrPukNeeded),
        vendor_skt("Airplus MCD-650 mode 5", "\r\n*SKT*PIN:5,2\r\n\r\nOK\r\n",
                   pin_state::kReady),
        vendor_skt("Airplus MCD-800 locked", "\r\n*SKT*PIN:1,2\r\n\r\nOK\r\n",
                   pin_state::kPinOrPukNeeded),
        // A "1" anywhere wins over the "0".
        vendor_skt("a 1 after a 0", "\r\n*SKT*PIN:0,1\r\n\r\nOK\r\n",
                   pin_state::kPinOrPukNeeded),
        vendor_skt("no known digit", "\r\n*SKT*PIN:2,2\r\n\r\nOK\r\n",
                   pin_state::kUndetermined),
        vendor_skt("error", "\r\nERROR\r\n", pin_state::kUndetermined)),
    CaseName());

// There is no undetermined result in this table: without CORRECT the answer counts as locked, even
// when it is empty. A failed exchange therefore has to be told apart before parsing, as
// usb_pin_control does when it goes on to the second port. The word is enough without a line end
// or OK.
INSTANTIATE_TEST_SUITE_P(
    RwpinAnswers, StateParse,
    ::testing::Values(rwpin("Airplus MCD-800 correct",
                            "\r\n$RWPIN: CORRECT\r\n\r\nOK\r\n",
                            pin_state::kReady),
                      rwpin("Airplus MCD-800 cut short", "\r\n$RWPIN: CORRECT",
                            pin_state::kReady),
                      rwpin("Airplus MCD-800 error", "\r\nERROR\r\n",
                            pin_state::kPinOrPukNeeded),
                      rwpin("silent", "", pin_state::kPinOrPukNeeded)),
    CaseName());

// ---- The test dial "ATD#777"

struct DialCase {
  // A reply to the test dial and whether it means that the call went through.
  const char *name;
  const char *reply;
  bool connected;
};
void PrintTo(const DialCase &c, std::ostream *os) { *os << c.name; }

class DialParse : public ::testing::TestWithParam<DialCase> {};

// The slipped-in reports matter here because the call result may stand behind one, as with the
// ^MODE line in the usb_pin_control tests.
TEST_P(DialParse, Connected) {
  for (const auto &variant : with_reports(GetParam().reply)) {
    SCOPED_TRACE(variant.label);
    const Taken taken(variant.reply, "ATD#777\r");
    EXPECT_EQ(lib3g::call_connected(taken.view()), GetParam().connected);
  }
}

// CONNECT counts with or without a rate behind it. A refusal, a busy line and silence all give
// false, so the parser alone does not tell a refused call from a missing answer.
INSTANTIATE_TEST_SUITE_P(
    CapturedReplies, DialParse,
    ::testing::Values(
        DialCase{"AnyDATA ADU-300 connect", "\r\nCONNECT 3100000\r\n", true},
        DialCase{"C-motech CNU-680 connect", "\r\nCONNECT 153600\r\n", true},
        DialCase{"bare connect", "\r\nCONNECT\r\n", true},
        DialCase{"AnyDATA ADU-300 no carrier", "\r\nNO CARRIER\r\n", false},
        DialCase{"busy", "\r\nBUSY\r\n", false}, DialCase{"silent", "", false}),
    CaseName());

// ---- The operator lock's IMSI against one allowed MCC + MNC

struct ImsiCase {
  // One IMSI against one entry, on plain strings; the store, the cached file and the modem are
  // left to the check_operator_lock tests.
  const char *name;
  const char *imsi;
  const char *mcc;
  const char *mnc;
  bool allowed;
};
void PrintTo(const ImsiCase &c, std::ostream *os) { *os << c.name; }

class ImsiAllowed : public ::testing::TestWithParam<ImsiCase> {};

// No report variants are run, since imsi_allowed gets the IMSI itself and not a modem reply.
TEST_P(ImsiAllowed, AgainstOneEntry) {
  const ImsiCase &c = GetParam();
  EXPECT_EQ(lib3g::imsi_allowed(c.imsi, c.mcc, c.mnc), c.allowed);
}

// The length to compare comes from the entry, so 310 with 260 takes six digits and 510 with 10
// takes five; nothing has to follow them. The empty parts need their own refusal: with no MCC, a
// bare prefix test would find "10" at the start of 101234567890, and with both parts empty it
// would match any IMSI.
INSTANTIATE_TEST_SUITE_P(
    Entries, ImsiAllowed,
    ::testing::Values(
        ImsiCase{"matches", "510101234567890", "510", "10", true},
        ImsiCase{"three-digit MNC", "310260123456789", "310", "260", true},
        ImsiCase{"cached with a newline", "510090000\n", "510", "09", true},
        ImsiCase{"exactly MCC and MNC", "51010", "510", "10", true},
        ImsiCase{"other MNC", "510891234567890", "510", "10", false},
        ImsiCase{"other MCC", "525101234567890", "510", "10", false},
        ImsiCase{"MNC empty", "510101234567890", "510", "", false},
        ImsiCase{"MCC empty", "101234567890", "", "10", false},
        ImsiCase{"both empty", "510101234567890", "", "", false},
        ImsiCase{"IMSI shorter than the entry", "5101", "510", "10", false},
        ImsiCase{"no IMSI", "", "510", "10", false}),
    CaseName());

}  // namespace
