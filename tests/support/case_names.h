// Readable names for parameterised tests. Every case of a table carries a
// name ("Huawei E1550", "no USB ID"); the name generator turns it into the
// test's name ("Huawei_E1550") and each case struct's PrintTo prints it, so
// that gtest and ctest list every case by what it is.
#ifndef LIB3G_TESTS_SUPPORT_CASE_NAMES_H
#define LIB3G_TESTS_SUPPORT_CASE_NAMES_H

#include <gtest/gtest.h>

#include <string>

namespace l3gtest {

// "no USB ID" -> "no_USB_ID", "0408:ea05" -> "0408_ea05": letters and
// digits stay, every run of other characters becomes one '_'.
inline std::string test_name(const std::string &text) {
  std::string out;
  bool gap = false;
  for (char c : text) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9');
    if (!word) {
      gap = !out.empty();
      continue;
    }
    if (gap) out += '_';
    gap = false;
    out += c;
  }
  return out;
}

// Name generator for INSTANTIATE_TEST_SUITE_P: the case's `name`.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case> &info) const {
    return test_name(info.param.name);
  }
};

}  // namespace l3gtest

#endif  // LIB3G_TESTS_SUPPORT_CASE_NAMES_H
