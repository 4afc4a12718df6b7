// A scratch router root for the firmware programs' tests: a fresh
// LIB3G_ROOT with its store (VARSTORE_DIR), the program run in it with
// udev's or the firmware's variables, and the store read back.
#ifndef LIB3G_TESTS_FIRMWARE_FIRMWARE_ROOT_H
#define LIB3G_TESTS_FIRMWARE_FIRMWARE_ROOT_H

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "found_process.h"
#include "varstore.h"

namespace l3gtest {

// Gives each test its own temporary directory tree and removes it afterwards. SetUp fixes the root
// and store paths first, since the other helpers build on them. Tests seed files and keys, start a
// program as a child process, then inspect what it left. The child and the in-process store
// helpers meet in one store because both get the same VARSTORE_DIR.
class FirmwareRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this must be a writable array.
    char tmpl[] = "/tmp/lib3g-fw-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    store_ = root_ + "/var/varstore";
    setenv("VARSTORE_DIR", store_.c_str(), 1);
    std::filesystem::create_directories(root_ + "/var/config");
    std::filesystem::create_directories(root_ + "/dev");
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // Runs program under the root with the extra environment entries.
  ProcessResult run(const std::string &program,
                    const std::vector<std::string> &args,
                    std::vector<std::string> env) const {
    std::vector<std::string> argv = tool_command(program);
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("LIB3G_ROOT=" + root_);
    env.push_back("VARSTORE_DIR=" + store_);
    return run_process(argv, env);
  }

  // Plain concatenation, so router_path must start with '/': "/dev/ttyUSB0" becomes root_ +
  // "/dev/ttyUSB0".
  std::string path(const std::string &router_path) const {
    return root_ + router_path;
  }
  // Looks at the link itself, not its target, so a dangling link still counts as existing.
  bool exists(const std::string &router_path) const {
    std::error_code ec;
    return std::filesystem::symlink_status(path(router_path), ec).type() !=
           std::filesystem::file_type::not_found;
  }
  // A missing file reads as "", just like an empty one; use exists() to tell them apart.
  std::string file(const std::string &router_path) const {
    std::ifstream in(path(router_path), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void put_file(const std::string &router_path, const std::string &text) {
    std::filesystem::create_directories(
        std::filesystem::path(path(router_path)).parent_path());
    std::ofstream(path(router_path), std::ios::binary) << text;
  }
  // The target of a link, "" when there is none.
  std::string link(const std::string &router_path) const {
    char buf[512];
    const ssize_t n = readlink(path(router_path).c_str(), buf, sizeof buf);
    // readlink adds no terminating NUL, so the length comes from n.
    return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
  }

  // A key never written leaves the preset, which tells it apart from a stored 0; a failed open
  // returns it too.
  int store_int(uint32_t key, int preset = -12345) const {
    int value = preset;
    const int h = open_varstore(0, 0);
    if (h < 0) return preset;
    read_varstore(h, key, &value, sizeof value, 1);
    close_varstore(h);
    return value;
  }
  std::string store_text(uint32_t key, const char *preset = "<unset>") const {
    char value[256] = {};
    std::snprintf(value, sizeof value, "%s", preset);
    const int h = open_varstore(0, 0);
    if (h < 0) return preset;
    read_varstore(h, key, value, sizeof value, 1);
    close_varstore(h);
    // Ends the string even if the stored value fills the whole buffer.
    value[sizeof value - 1] = '\0';
    return value;
  }
  void put_int(uint32_t key, int value) {
    const int h = open_varstore(0, 0);
    // A failure here returns from this helper only; the calling test carries on.
    ASSERT_GE(h, 0);
    write_varstore(h, key, &value, sizeof value, 0);
    close_varstore(h);
  }
  void put_text(uint32_t key, const std::string &value) {
    const int h = open_varstore(0, 0);
    ASSERT_GE(h, 0);
    // The size counts the NUL: "web" is written as 4 bytes, and "" as 1.
    write_varstore(h, key, value.c_str(), static_cast<int>(value.size() + 1),
                   0);
    close_varstore(h);
  }

  std::string root_;
  std::string store_;
};

}  // namespace l3gtest

#endif  // LIB3G_TESTS_FIRMWARE_FIRMWARE_ROOT_H
