// The readiness check against scripted modems that report their model name,
// signal and operator on a given try (or never).
#include <syslog.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "case_names.h"
#include "fakes.h"
#include "lib_3g.h"

namespace {

// Replies of a Huawei-style stick, good and not (yet) good.
const char kModelReply[] =
    "\r\nManufacturer: huawei\r\nModel: E3131\r\nRevision: 21.157.01\r\n"
    "IMEI: 351234567890123\r\n\r\nOK\r\n";
// 20 on the 0 to 31 scale of +CSQ is 64.5 %, and the tests expect the whole number 64.
const char kSignalReply[] = "\r\n+CSQ: 20,99\r\n\r\nOK\r\n";  // 64 %
// In +CSQ, 99 means that the strength is not known, so this is a well-formed answer that still
// counts as a miss.
const char kNoSignalReply[] = "\r\n+CSQ: 99,99\r\n\r\nOK\r\n";
const char kOperatorReply[] = "\r\n+COPS: 0,0,\"vodafone UK\",2\r\n\r\nOK\r\n";
// Only the selection mode is reported, with no name field to take an operator from.
const char kNoOperatorReply[] = "\r\n+COPS: 0\r\n\r\nOK\r\n";  // no SIM

// Queries are numbered from 1, so 0 can't collide with a real query number.
constexpr int kNever = 0;

// One scripted modem and the full trace expected from a check on it. The `_on` fields shape the
// replies, and the fields from `result` on are compared with what the fakes recorded.
struct Case {
  const char *name;  // the modem and how it behaves
  int vendor, product;
  int profile;
  std::optional<int> recovery_mode;  // nullopt: KEY_RECOVERY_MODE unset
  // The query (counted over the whole check) on which each item first
  // comes; kNever: never.
  int model_on, signal_on, network_on;
  // The sum of what was obtained: 1 for the model name, 3 for the signal, 5 for the operator. So 4
  // is model and signal, 6 model and operator, 8 signal and operator, and 9 all three. Under
  // market profile 18 the expected value is 0 even when all the items came.
  int result;
  const char *summary;  // "" for none
  // Stage 3 asks for the model name, 2 for the signal, 1 for the operator, and `left` counts down
  // to 1. "3,5 3,4 2,5" means that the model came on its second try and the signal on its first.
  // The Novatel and Pantech entries start from 2 tries instead of 5.
  const char *tries;    // "stage,left" of every try, blank-separated
  // Outside profile 18, a missed try costs a 1 second pause, the last try of a stage included:
  // five operator misses give "1 1 1 1 1". Radio recovery puts two 2 second pauses before it,
  // hence "2 2 1" for each miss. A modem whose radio is switched on first starts with a single
  // "2". The Sierra start-up wait shows as "35 5" ahead of the stages.
  const char *sleeps;   // seconds, blank-separated
  // Radio commands the check itself sent to "/dev/modem2", and how often
  // the driver was unloaded.
  std::vector<std::string> radio;
  // One for each missed try where the recovery mode is 0 on the ZTE entry: a model miss and an
  // operator miss make 2.
  int driver_unloads;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of `Case`.
// Failures then show the modem's name instead of a dump of the struct.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// The order matters: tests further down pick entries 0, 1, 3, 4, 13 and 15 by position. Add new
// modems at the end, or adjust those indices.
const Case kCases[] = {
    {"Huawei E3131 answering at once",
     0x12d1,
     0x1506,
     0,
     std::nullopt,
     1,
     1,
     1,
     9,
     "get all modem info!!\n",
     "3,5 2,5 1,5",
     "",
     {},
     0},
    {"Huawei E3131 without SIM",
     0x12d1,
     0x1506,
     0,
     std::nullopt,
     1,
     1,
     kNever,
     4,
     "can not get network_name!!\n",
     "3,5 2,5 1,5 1,4 1,3 1,2 1,1",
     "1 1 1 1 1",
     {},
     0},
    {"Huawei E3131 silent on its model, late signal",
     0x12d1,
     0x1506,
     0,
     std::nullopt,
     kNever,
     3,
     1,
     8,
     "can not get model_name!!\n",
     "3,5 3,4 3,3 3,2 3,1 2,5 2,4 2,3 1,5",
     "1 1 1 1 1 1 1",
     {},
     0},
    {"Huawei E3131 with nothing",
     0x12d1,
     0x1506,
     0,
     std::nullopt,
     kNever,
     kNever,
     kNever,
     0,
     "",
     "3,5 3,4 3,3 3,2 3,1 2,5 2,4 2,3 2,2 2,1 1,5 1,4 1,3 1,2 1,1",
     "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1",
     {},
     0},
    {"Novatel 0x1410:0xb001 without a model name",
     0x1410,
     0xb001,
     0,
     std::nullopt,
     kNever,
     1,
     1,
     3,
     "can not get model_name and network_name!!\n",
     "3,2 3,1 2,2 1,2 1,1",
     "1 1 1 1",
     {},
     0},
    {"Pantech UML290 0x106c:0x3718, late model and signal",
     0x106c,
     0x3718,
     0,
     std::nullopt,
     2,
     2,
     kNever,
     4,
     "can not get network_name!!\n",
     "3,2 3,1 2,2 2,1 1,2 1,1",
     "1 1 1 1",
     {},
     0},
    {"ZTE 0x19d2:0x1300, radio recovery",
     0x19d2,
     0x1300,
     0,
     std::nullopt,
     1,
     2,
     1,
     9,
     "get all modem info!!\n",
     "3,5 2,5 2,4 1,5",
     "2 2 1",
     {"AT+CFUN=0\\r", "AT+CFUN=1\\r"},
     0},
    {"ZTE 0x19d2:0x1300, recovery mode 255",
     0x19d2,
     0x1300,
     0,
     255,
     2,
     1,
     3,
     9,
     "get all modem info!!\n",
     "3,5 3,4 2,5 1,5 1,4 1,3",
     "2 2 1 2 2 1 2 2 1",
     {"AT+CFUN=0\\r", "AT+CFUN=1\\r", "AT+CFUN=0\\r", "AT+CFUN=1\\r",
      "AT+CFUN=0\\r", "AT+CFUN=1\\r"},
     0},
    {"ZTE 0x19d2:0x1300, driver reload",
     0x19d2,
     0x1300,
     0,
     0,
     2,
     1,
     2,
     9,
     "get all modem info!!\n",
     "3,5 3,4 2,5 1,5 1,4",
     "1 1",
     {},
     2},
    {"Ericsson 0x0bdb:0x1900, radio on first",
     0x0bdb,
     0x1900,
     0,
     std::nullopt,
     1,
     1,
     1,
     9,
     "get all modem info!!\n",
     "3,5 2,5 1,5",
     "2",
     {"AT+CFUN=1\\r"},
     0},
    {"0x2001:0x7d00, radio on first, model only",
     0x2001,
     0x7d00,
     0,
     std::nullopt,
     1,
     kNever,
     kNever,
     1,
     "can not get signal_strength and network_name!!\n",
     "3,5 2,5 2,4 2,3 2,2 2,1 1,5 1,4 1,3 1,2 1,1",
     "2 1 1 1 1 1 1 1 1 1 1",
     {"AT+CFUN=1\\r"},
     0},
    {"0x2001:0x7d01 is no radio-on modem",
     0x2001,
     0x7d01,
     0,
     std::nullopt,
     1,
     1,
     1,
     9,
     "get all modem info!!\n",
     "3,5 2,5 1,5",
     "",
     {},
     0},
    {"Sierra AC881U, signal at once",
     0x1199,
     0x6856,
     0,
     std::nullopt,
     1,
     1,
     1,
     9,
     "get all modem info!!\n",
     "3,5 2,5 1,5",
     "",
     {},
     0},
    {"Sierra AC881U, signal on the third query",
     0x1199,
     0x6856,
     0,
     std::nullopt,
     1,
     3,
     1,
     9,
     "get all modem info!!\n",
     "3,5 2,5 1,5",
     "35 5",
     {},
     0},
    {"Sierra AC881U, never a signal",
     0x1199,
     0x6856,
     0,
     std::nullopt,
     1,
     kNever,
     1,
     6,
     "can not get signal_strength!!\n",
     "3,5 2,5 2,4 2,3 2,2 2,1 1,5",
     "35 5 5 5 5 5 1 1 1 1 1",
     {},
     0},
    {"Market profile 18, late items",
     0x12d1,
     0x1506,
     18,
     std::nullopt,
     2,
     3,
     2,
     0,
     "",
     "",
     "",
     {},
     0},
    {"Market profile 18 on 0x0bdb",
     0x0bdb,
     0x1900,
     18,
     std::nullopt,
     1,
     2,
     3,
     0,
     "",
     "",
     "2",
     {"AT+CFUN=1\\r", "AT+CFUN=1\\r", "AT+CFUN=1\\r", "AT+CFUN=1\\r"},
     0},
};

// Replies `bad` until the query numbered `good_on` (from 1), then `good`.
std::vector<std::string> replies(int good_on, const std::string &good,
                                 const std::string &bad) {
  // Must come before the subtraction below: with 0, `good_on - 1` is -1, which turns into a huge
  // size. The single bad reply then answers however many queries follow.
  if (good_on == kNever) return {bad};
  // 3 gives bad, bad, good, and 1 gives just good. The last entry goes on answering later queries.
  std::vector<std::string> out(static_cast<size_t>(good_on - 1), bad);
  out.push_back(good);
  return out;
}

std::string joined_seconds(const std::vector<long long> &sleeps_us) {
  std::string out;
  for (long long us : sleeps_us) {
    if (!out.empty()) out += ' ';
    out += std::to_string(us / 1000000);
    // A pause of 1500000 becomes "1+", which matches no expected list, so a fraction fails the
    // test instead of being cut off unseen.
    if (us % 1000000 != 0) out += "+";  // no sub-second pauses expected
  }
  return out;
}

// Scripts the modem before the check and afterwards rebuilds its course from the fakes' records.
// The helpers read everything recorded since the test began, so a second check in the same test
// would add to their results.
class ReadinessTest : public l3gtest::LibTest {
 protected:
  void attach(const Case &c) {
    attach_modem(c.vendor, c.product);
    if (c.profile != 0) set_int(KEY_MARKET_PROFILE, c.profile);
    // Unset and 0 are different cases: on the ZTE entry, unset leads to radio recovery and 0 to a
    // driver reload. Testing the optional rather than its value keeps them apart.
    if (c.recovery_mode) set_int(KEY_RECOVERY_MODE, *c.recovery_mode);
    // A model name comes from the identification query; the silent
    // fallbacks after it find nothing.
    modem().on_seq("ATEI\r", replies(c.model_on, kModelReply, ""));
    // The count runs over the whole check, so queries made while waiting for a slow starter use up
    // bad replies too. With `signal_on` 3, the Sierra stick has its signal before stage 2 begins.
    modem().on_seq("AT+CSQ\r",
                   replies(c.signal_on, kSignalReply, kNoSignalReply));
    modem().on_seq("AT+COPS?\r",
                   replies(c.network_on, kOperatorReply, kNoOperatorReply));
  }

  // "stage,left" of every "check_modem_info[%d,%d]" line.
  std::string tries() const {
    std::string out;
    for (const auto &l : fakes_->logs) {
      int stage = 0, left = 0;
      // Only lines with two numbers pass. The result lines share the prefix but drop out:
      // "check_modem_info[64]" converts one number and "check_modem_info[E3131]" none.
      if (std::sscanf(l.line.c_str(), "check_modem_info[%d,%d]", &stage,
                      &left) != 2)
        continue;
      if (!out.empty()) out += ' ';
      out += std::to_string(stage) + "," + std::to_string(left);
    }
    return out;
  }

  std::vector<std::string> radio_commands() const {
    std::vector<std::string> out;
    for (const auto &e : fakes_->modem.exchanges()) {
      // The "=" keeps status queries such as "AT+CFUN?" out of the list; only commands that set
      // the radio state count.
      if (e.command.rfind("AT+CFUN=", 0) != 0) continue;
      EXPECT_EQ(e.port, "/dev/modem2");
      EXPECT_EQ(e.wait_seconds, 1);
      EXPECT_EQ(e.wait_microseconds, 0);
      // The carriage return becomes a visible backslash and r, which is why the table spells it
      // with a doubled backslash.
      out.push_back(l3gtest::show(e.command));
    }
    return out;
  }

  int driver_unloads() const {
    int n = 0;
    for (const auto &s : fakes_->shell_commands) n += s == "hotplug unload &";
    return n;
  }

  // Gives back each summary found, in log order, so a summary logged twice or a second, different
  // one fails the comparison with the single expected line.
  std::vector<std::string> summary_lines() const {
    static const std::vector<std::string> all = {
        "can not get signal_strength and network_name!!\n",
        "can not get model_name and network_name!!\n",
        "can not get network_name!!\n",
        "can not get model_name and signal_strength!!\n",
        "can not get signal_strength!!\n",
        "can not get model_name!!\n",
        "get all modem info!!\n",
    };
    std::vector<std::string> out;
    for (const auto &l : fakes_->logs)
      for (const auto &s : all)
        if (l.line == s) {
          EXPECT_EQ(l.priority, LOG_USER | LOG_DEBUG);
          out.push_back(s);
        }
    return out;
  }
};

// The parameter comes in through `WithParamInterface` because `ReadinessTest` already is a test
// fixture; the plain `TEST_F` cases below share its helpers without taking a parameter.
class ReadinessCaseTest : public ReadinessTest,
                          public ::testing::WithParamInterface<Case> {};

TEST_P(ReadinessCaseTest, ItemsOnTheirTriesGiveResultSummaryAndWaits) {
  const Case &c = GetParam();
  attach(c);
  EXPECT_EQ(check_modem_info(handle()), c.result);
  const std::string summary = c.summary;
  // An empty summary has to become an empty list; a list holding "" would never equal a log
  // without summary lines.
  EXPECT_EQ(summary_lines(), summary.empty()
                                 ? std::vector<std::string>{}
                                 : std::vector<std::string>{summary});
  EXPECT_EQ(tries(), c.tries);
  EXPECT_EQ(joined_seconds(fakes_->sleeps_us), c.sleeps);
  EXPECT_EQ(radio_commands(), c.radio);
  EXPECT_EQ(driver_unloads(), c.driver_unloads);
  EXPECT_TRUE(fakes_->logged("check_modem_info\n"));
}

INSTANTIATE_TEST_SUITE_P(Modems, ReadinessCaseTest, ::testing::ValuesIn(kCases),
                         l3gtest::CaseName());

TEST_F(ReadinessTest, ObtainedItemsArePublishedAndLogged) {
  attach(kCases[0]);
  EXPECT_EQ(check_modem_info(handle()), 9);
  EXPECT_EQ(get_str(KEY_CARD_MODEL_NAME), "E3131");
  EXPECT_EQ(get_int(KEY_SIGNAL_STRENGTH), 64);
  EXPECT_EQ(get_str(KEY_NETWORK_NAME), "vodafone UK");
  // Matches the last field of the scripted +COPS answer, the access technology.
  EXPECT_EQ(get_int(KEY_SERVICE_TYPE), 2);
  EXPECT_TRUE(fakes_->logged("check_modem_info[E3131]\n"));
  EXPECT_TRUE(fakes_->logged("check_modem_info[64]\n"));
  EXPECT_TRUE(fakes_->logged("check_modem_info[vodafone UK]2\n"));
  for (const auto &l : fakes_->logs)
    if (l.line.rfind("check_modem_info", 0) == 0) {
      EXPECT_EQ(l.priority, LOG_USER | LOG_DEBUG) << l.line;
    }
}

TEST_F(ReadinessTest, MissesLogTheirRetryLines) {
  attach(kCases[3]);  // nothing ever comes
  check_modem_info(handle());
  int card = 0, signal = 0, network = 0;
  for (const auto &l : fakes_->logs) {
    card += l.line == "RETRY get card info!!\n";
    signal += l.line == "RETRY get signal_strength!!\n";
    network += l.line == "RETRY get network name!!\n";
  }
  // Five tries and five retry lines: the last miss of a stage logs one as well, although the next
  // query belongs to another stage.
  EXPECT_EQ(card, 5);
  EXPECT_EQ(signal, 5);
  EXPECT_EQ(network, 5);
}

TEST_F(ReadinessTest, PortThatCannotBeOpenedGivesNoModelName) {
  // The model query falls back to "N/A" and fails; that is no model name.
  attach(kCases[4]);  // Novatel 0x1410:0xb001
  // Replaces the replies scripted by `attach`, so the signal this entry would normally deliver at
  // once is missed on both tries too.
  modem().on("*", l3gtest::FakeModem::kFail);
  EXPECT_EQ(check_modem_info(handle()), 0);
  EXPECT_EQ(tries(), "3,2 3,1 2,2 2,1 1,2 1,1");
  // The placeholder is logged like a name, yet the result above stays 0 and not 1.
  EXPECT_TRUE(fakes_->logged("check_modem_info[N/A]\n"));
}

TEST_F(ReadinessTest, SlowStarterWaitsAndReportsReady) {
  attach(kCases[13]);  // Sierra AC881U, signal on the third query
  EXPECT_EQ(check_modem_info(handle()), 9);
  bool waited = false;
  for (const auto &l : fakes_->logs)
    if (l.line == "wait for init........\n") {
      waited = true;
      EXPECT_EQ(l.priority, LOG_USER | LOG_INFO);
    }
  EXPECT_TRUE(waited);
  EXPECT_TRUE(fakes_->logged("READY NOW!! signal=64\n"));
  // The operator is asked once before the stages and once in stage 1.
  EXPECT_EQ(modem().count("AT+COPS?\r"), 2);
}

TEST_F(ReadinessTest, Profile18LogsWhatItGotAndReturnsZero) {
  attach(kCases[15]);
  EXPECT_EQ(check_modem_info(handle()), 0);
  EXPECT_TRUE(fakes_->logged(
      "signal_strength=64,card_model_name=E3131,network_name=vodafone UK\n"));
  // Equal to `signal_on` and `network_on` of this entry, so an item that has come is not queried
  // again while others are still missing.
  EXPECT_EQ(modem().count("AT+CSQ\r"), 3);
  EXPECT_EQ(modem().count("AT+COPS?\r"), 2);
}

TEST_F(ReadinessTest, Profile18GivesUpOnAnItemThatNeverComes) {
  // No SIM: the operator never comes, and the open must go on.
  Case c = kCases[1];
  // Changes a copy, as the table entry also serves the ordinary case. Its `result` of 4 does not
  // apply under this profile and is not used here.
  c.profile = 18;
  attach(c);
  EXPECT_EQ(check_modem_info(handle()), 0);
  // The retries are bounded at 20 queries and, as the next check shows, run without any pause.
  EXPECT_EQ(modem().count("AT+COPS?\r"), 20);
  EXPECT_TRUE(fakes_->sleeps_us.empty());
  EXPECT_TRUE(fakes_->logged(
      "signal_strength=64,card_model_name=E3131,network_name=\n"));
}

}  // namespace
