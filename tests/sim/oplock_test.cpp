// check_operator_lock over the eight allowed MCC/MNC entries.
#include <string>
#include <utility>
#include <vector>

#include "fakes.h"
#include "lib_3g.h"
#include "fresh_fakes.h"

namespace {

using l3gtest::FakeModem;
using l3gtest::FreshFakesTest;

// One allowed operator and its slot in the store. An empty string is stored as a value, which is a
// different case from nullptr.
struct Entry {
  int index;
  const char *mcc;  // nullptr: key left without a value
  const char *mnc;
};

class OperatorLockTest : public FreshFakesTest {
 protected:
  // Writes only what the entries name and leaves other slots as they were, so a test running
  // several lists has to clear the slots itself.
  void fill(const std::vector<Entry> &entries) {
    for (const Entry &e : entries) {
      if (e.mcc) set_str(KEY_OPLOCK_MCC(e.index), e.mcc);
      if (e.mnc) set_str(KEY_OPLOCK_MNC(e.index), e.mnc);
    }
  }
};

// Only 1 turns the lock on; other numbers, 2 and -1 included, count as off.
TEST_F(OperatorLockTest, LockOffAllowsWithoutAskingTheSim) {
  for (const int lock : {0, 2, -1}) {
    fresh_fakes();
    set_int(KEY_OPLOCK_ENABLE, lock);
    EXPECT_EQ(check_operator_lock(handle()), 1) << lock;
    EXPECT_TRUE(modem().exchanges().empty());
  }
  // No value at all: off too.
  fresh_fakes();
  set_int(KEY_OPLOCK_ENABLE, 0);
  EXPECT_EQ(check_operator_lock(handle()), 1);
}

TEST_F(OperatorLockTest, ImsiAgainstTheEntries) {
  const struct {
    const char *what;
    std::vector<Entry> entries;
    const char *imsi;
    int allowed;
  } cases[] = {
      {"entry 0 matches", {{0, "510", "10"}}, "510101234567890", 1},
      {"last entry matches",
       {{0, "510", "11"}, {7, "525", "01"}},
       "525011234567890",
       1},
      {"cached with a newline", {{3, "510", "09"}}, "510090000\n", 1},
      {"other operator",
       {{0, "510", "10"}, {1, "510", "11"}},
       "510891234567890",
       0},
      {"no entry filled", {}, "510101234567890", 0},
      {"empty strings", {{0, "", ""}}, "510101234567890", 0},
      {"MNC empty", {{0, "510", ""}}, "510101234567890", 0},
      {"MCC empty", {{0, "", "10"}}, "101234567890", 0},
      {"IMSI shorter than the entry", {{0, "510", "10"}}, "5101", 0},
  };
  for (const auto &c : cases) {
    fresh_fakes();
    for (int i = 0; i < KEY_OPLOCK_ENTRIES; ++i) {
      set_str(KEY_OPLOCK_MCC(i), "");
      set_str(KEY_OPLOCK_MNC(i), "");
    }
    set_int(KEY_OPLOCK_ENABLE, 1);
    fill(c.entries);
    write_file("/var/config/imsi", c.imsi);
    EXPECT_EQ(check_operator_lock(handle()), c.allowed) << c.what;
    EXPECT_TRUE(modem().exchanges().empty()) << c.what;
  }
}

// Keys without any value (a fresh store): an entry whose MCC or MNC is
// unset allows nothing, and never takes the text of the entry before it.
TEST_F(OperatorLockTest, UnsetKeysAllowNothing) {
  set_int(KEY_OPLOCK_ENABLE, 1);
  fill({{0, "510", "10"}, {1, nullptr, "11"}, {2, "525", nullptr}});
  const struct {
    const char *imsi;
    int allowed;
  } cases[] = {
      {"510101234567890", 1},
      {"510111234567890", 0},  // MCC 0 with MNC 1
      {"525101234567890", 0},  // MCC 2 with MNC 1
  };
  for (const auto &c : cases) {
    write_file("/var/config/imsi", c.imsi);
    EXPECT_EQ(check_operator_lock(handle()), c.allowed) << c.imsi;
  }
}

// No IMSI is cached here, so it has to come from AT+CIMI. A failed exchange, an error and an empty
// reply each refuse after one query, without a retry, although an entry is filled.
TEST_F(OperatorLockTest, UnreadableImsiIsRefused) {
  set_int(KEY_OPLOCK_ENABLE, 1);
  set_str(KEY_OPLOCK_MCC(0), "510");
  set_str(KEY_OPLOCK_MNC(0), "10");
  for (const std::string &reply :
       {FakeModem::kFail, std::string("\r\nERROR\r\n"), std::string()}) {
    fresh_fakes();
    modem().on("AT+CIMI\r", reply);
    EXPECT_EQ(check_operator_lock(handle()), 0) << l3gtest::show(reply);
    EXPECT_EQ(modem().count("AT+CIMI\r"), 1);
  }
}

// The match is in slot 2, so the unset slots before it must not end the search.
TEST_F(OperatorLockTest, ImsiFromTheModem) {
  set_int(KEY_OPLOCK_ENABLE, 1);
  set_str(KEY_OPLOCK_MCC(2), "510");
  set_str(KEY_OPLOCK_MNC(2), "10");
  modem().on("AT+CIMI\r", "\r\n510101234567890\r\n\r\nOK\r\n");
  EXPECT_EQ(check_operator_lock(handle()), 1);
}

}  // namespace
