// The short lists inside table rows: counted from the row's braces, in
// the row's order, and asked through the same questions as a table.
#include "core/short_list.h"

#include <gtest/gtest.h>

#include <string_view>

#include "core/usb_ids.h"

namespace {

using lib3g::ShortList;
using lib3g::UsbId;

struct Row {
  ShortList<UsbId, 3> ids;
  ShortList<const char *, 3> commands;
};

// Each row holds as many items as its braces list, no zero row after them.
constexpr Row kRows[] = {
    {.ids = {lib3g::modem::kHuaweiE1550}, .commands = {}},
    {.ids = {lib3g::modem::kZte0073, lib3g::modem::kZteAc2726},
     .commands = {"rmmod option", "modprobe option"}},
};

static_assert(kRows[0].ids.size() == 1 && kRows[1].ids.size() == 2);
static_assert(kRows[0].commands.empty() && kRows[1].commands.size() == 2);
// A zero ID is no member of a row that names fewer modems than it holds.
static_assert(!lib3g::in_table(kRows[0].ids, UsbId{0, 0}));
static_assert(lib3g::in_table(kRows[1].ids, lib3g::modem::kZteAc2726));

TEST(ShortList, KeepsTheRowsItemsInOrder) {
  const Row &row = kRows[1];
  ASSERT_EQ(row.ids.size(), 2u);
  EXPECT_EQ(row.ids[0], lib3g::modem::kZte0073);
  EXPECT_EQ(row.ids[1], lib3g::modem::kZteAc2726);
  std::string_view seen[3];
  size_t n = 0;
  for (const char *command : row.commands) seen[n++] = command;
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(seen[0], "rmmod option");
  EXPECT_EQ(seen[1], "modprobe option");
}

TEST(ShortList, EmptyListRunsNothing) {
  size_t n = 0;
  for (const char *command : kRows[0].commands) {
    (void)command;
    ++n;
  }
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(kRows[0].commands.begin(), kRows[0].commands.end());
}

TEST(ShortList, AsksLikeATable) {
  EXPECT_TRUE(lib3g::in_table(kRows[0].ids, lib3g::modem::kHuaweiE1550));
  EXPECT_FALSE(lib3g::in_table(kRows[0].ids, lib3g::modem::kZte0073));
  EXPECT_FALSE(lib3g::in_table(kRows[1].ids, lib3g::modem::kHuaweiE1550));
}

}  // namespace
