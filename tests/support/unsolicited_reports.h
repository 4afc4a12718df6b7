// A modem reply as it was captured, and the same reply with one of the
// unsolicited reports of Huawei-style sticks slipped in before the answer
// (after the command's echo when there is one) or after it. A parser must
// read the same figures from every one of them. Every reply gets the same
// number of variants, in the same order.
#ifndef LIB3G_TESTS_SUPPORT_UNSOLICITED_REPORTS_H
#define LIB3G_TESTS_SUPPORT_UNSOLICITED_REPORTS_H

#include <string>
#include <vector>

namespace l3gtest {

struct ReplyVariant {
  std::string label;  // "as captured", "^RSSI before", ...
  std::string reply;
};

inline std::vector<ReplyVariant> with_reports(const std::string &reply) {
  static const char *const kReports[][2] = {
      {"^RSSI", "\r\n^RSSI:19\r\n"},
      {"^BOOT", "\r\n^BOOT:20952457,0,0,0,72\r\n"},
      {"^MODE", "\r\n^MODE:5,4\r\n"},
  };
  // The echo "AT...\r" comes first; the answer's frame starts after it.
  size_t answer = 0;
  if (reply.compare(0, 2, "AT") == 0) {
    const size_t cr = reply.find('\r');
    if (cr != std::string::npos) answer = cr + 1;
  }
  std::vector<ReplyVariant> out{{"as captured", reply}};
  for (const auto &r : kReports) {
    std::string before = reply;
    before.insert(answer, r[1]);
    out.push_back({std::string(r[0]) + " before", before});
    // A reply cut short ends without its line end; nothing follows it.
    const bool complete = reply.empty() || reply.back() == '\n';
    out.push_back(
        {std::string(r[0]) + " after", complete ? reply + r[1] : reply});
  }
  return out;
}

}  // namespace l3gtest

#endif  // LIB3G_TESTS_SUPPORT_UNSOLICITED_REPORTS_H
