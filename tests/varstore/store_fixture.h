// A fresh store directory for each test of the configuration store, and
// the names in it that are not key files.
#ifndef LIB3G_TESTS_VARSTORE_STORE_FIXTURE_H
#define LIB3G_TESTS_VARSTORE_STORE_FIXTURE_H

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "varstore.h"

namespace l3gtest {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lib3g-store-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/var/varstore";
    setenv("VARSTORE_DIR", dir_.c_str(), 1);
    handle_ = open_varstore(0, 0);
    ASSERT_GE(handle_, 0);
  }
  void TearDown() override {
    if (handle_ >= 0) close_varstore(handle_);
    std::error_code ec;
    const std::filesystem::path root =
        std::filesystem::path(dir_).parent_path().parent_path();
    std::filesystem::remove_all(root, ec);
  }

  void put(uint32_t key, const std::string &bytes) {
    ASSERT_EQ(write_varstore(handle_, key, bytes.data(),
                             static_cast<int>(bytes.size()), 0),
              0);
  }
  // Names in the store directory other than the key files.
  std::vector<std::string> stray_files() const {
    std::vector<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(dir_)) {
      const std::string name = e.path().filename();
      if (name.size() != 8 || name[0] == '.') out.push_back(name);
    }
    return out;
  }

  std::string dir_;
  int handle_ = -1;
};

}  // namespace l3gtest

#endif  // LIB3G_TESTS_VARSTORE_STORE_FIXTURE_H
