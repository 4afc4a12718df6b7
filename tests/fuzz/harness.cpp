#include "harness.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include "lib_3g.h"
#include "lib_3g_tooling.h"
#include "varstore.h"

namespace l3gfuzz {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void breach(const std::string &what) {
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  std::abort();
}

// Modems worth steering into: a member of every family and quirk table,
// plus a plain one and none at all.
constexpr int kIds[][2] = {
    {0x12d1, 0x1001}, {0x12d1, 0x1003}, {0x12d1, 0x140c}, {0x19d2, 0x0031},
    {0x19d2, 0x1300}, {0x1ab7, 0x5730}, {0x1ab7, 0x5731}, {0x1199, 0x6856},
    {0x1199, 0x68a3}, {0x0af0, 0x7a05}, {0x19f5, 0x9901}, {0x16d8, 0x6002},
    {0x05c6, 0x1000}, {0x1410, 0xb001}, {0x106c, 0x3718}, {0x0fce, 0xd0cf},
    {0x1726, 0x1000}, {0x0eab, 0x1000}, {0x1edf, 0x6003}, {0x16d5, 0x6202},
    {0x10c4, 0xea60}, {0x1a8d, 0x1002}, {0x1c9e, 0x9603}, {0x02cc, 0x1000},
    {0x1bbb, 0x0000}, {0x0000, 0x0000},
};
constexpr int kProfiles[] = {0, 2, 4, 9, 10, 11, 12, 14, 17, 18, 19, 20, 23, 24};

const std::vector<std::regex> &allowed_commands() {
  static const std::vector<std::regex> allowed = [] {
    std::vector<std::regex> out;
    std::ifstream in(LIB3G_FUZZ_DIR "/shell_commands.txt");
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '#') out.emplace_back(line);
    return out;
  }();
  return allowed;
}

}  // namespace

std::string cut_pin(std::string text) {
  for (size_t at; (at = text.find(kPin)) != std::string::npos;)
    text.erase(at, std::strlen(kPin));
  return text;
}

std::string Fields::next() {
  if (at_ >= text_.size()) return {};
  const size_t end = text_.find('\0', at_);
  const size_t stop = end == std::string_view::npos ? text_.size() : end;
  std::string out(text_.substr(at_, stop - at_));
  at_ = stop + 1;
  return out;
}

uint8_t Fields::byte() {
  if (at_ >= text_.size()) return 0;
  return static_cast<uint8_t>(text_[at_++]);
}

Sandbox::Sandbox() {
  char tmpl[] = "/tmp/lib3g-fuzz-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) breach("no sandbox");
  root_ = tmpl;
  store_ = root_ + "-store";
  fs::create_directories(store_);
  setenv("VARSTORE_DIR", store_.c_str(), 1);
}

// Runs at exit, when the process's statics go; nothing of the sandbox is
// used after it.
Sandbox::~Sandbox() {
  fakes_.reset();
  if (handle_ >= 0) close_varstore(handle_);
  std::error_code ec;
  fs::remove_all(root_, ec);
  fs::remove_all(store_, ec);
}

l3gtest::Fakes &Sandbox::reset() {
  fakes_.reset();
  if (handle_ >= 0) close_varstore(handle_);
  std::error_code ec;
  for (const auto &dir : {root_, store_})
    for (const auto &entry : fs::directory_iterator(dir, ec))
      fs::remove_all(entry.path(), ec);
  for (const char *d : {"/dev", "/proc/bus/usb", "/tmp", "/var/config",
                        "/var/run", "/var/dev"})
    fs::create_directories(root_ + d);
  handle_ = open_varstore(0, 0);
  if (handle_ < 0) breach("store cannot be opened");
  fakes_ = std::make_unique<l3gtest::Fakes>(root_);
  return *fakes_;
}

void Sandbox::write_file(const std::string &path, const std::string &content) {
  std::ofstream(root_ + path, std::ios::binary) << content;
}

void Sandbox::set_int(uint32_t key, int value) {
  write_varstore(handle_, key, &value, sizeof value, 0);
}

void Sandbox::set_str(uint32_t key, const std::string &value) {
  write_varstore(handle_, key, value.c_str(),
                 static_cast<int>(value.size() + 1), 0);
}

void Sandbox::modem_from(Fields &fields) {
  auto count = std::make_shared<int>(0);
  fakes_->modem.on_fn("*", [&fields, count](const l3gtest::Exchange &) {
    if (++*count > 20000) breach("more than 20000 exchanges in one call");
    return cut_pin(fields.next());
  });
}

void Sandbox::configure(Fields &fields) {
  const auto &id = kIds[fields.byte() % (sizeof kIds / sizeof kIds[0])];
  const uint8_t flags = fields.byte();
  set_int(KEY_MODEM_VID, id[0]);
  set_int(KEY_MODEM_PID, id[1]);
  if (flags & 1) {
    char line[64];
    std::snprintf(line, sizeof line, "1 %x %x\n", id[0], id[1]);
    write_file("/var/usbserial", line);
  }
  set_int(KEY_MARKET_PROFILE,
          kProfiles[fields.byte() % (sizeof kProfiles / sizeof kProfiles[0])]);
  if (flags & 2) set_str(KEY_PIN_CODE, kPin);
  if (flags & 4) set_str(KEY_DEFAULT_PIN, kPin);
  if (flags & 8) {
    set_int(KEY_OPLOCK_ENABLE, 1 + ((flags >> 6) & 1));
    set_str(KEY_OPLOCK_MCC(0), "262");
    set_str(KEY_OPLOCK_MNC(0), "01");
  }
  if (flags & 16) set_int(KEY_RECOVERY_MODE, 1);
  if (flags & 32) write_file("/var/config/card_id", "1fe0 0003\n");
}

void Sandbox::check() const {
  // Shell commands: only the library's own fixed texts.
  for (const std::string &command : fakes_->shell_commands) {
    bool ok = false;
    for (const std::regex &re : allowed_commands())
      if (std::regex_match(command, re)) ok = true;
    if (!ok) breach("shell command not among the fixed ones: " + command);
  }
  // Log lines never show the PIN.
  for (const l3gtest::LogEntry &entry : fakes_->logs)
    if (entry.line.find(kPin) != std::string::npos)
      breach("PIN in a log line: " + entry.line);
  // Files under the root never hold the PIN.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root_, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec || !it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string body((std::istreambuf_iterator<char>(in)), {});
    if (body.find(kPin) != std::string::npos)
      breach("PIN in file " + it->path().string());
  }
  // Every string the library published is terminated, written with its
  // terminator, and within a reply's size.
  for (const lib3g::tooling::KeyInfo &key : lib3g::tooling::kKeys) {
    if (key.type != lib3g::tooling::KeyType::kString) continue;
    if (key.id == KEY_PIN_CODE || key.id == KEY_DEFAULT_PIN) continue;
    std::vector<char> buf(70000, '\x7f');
    const int n = read_varstore(handle_, key.id, buf.data(),
                                static_cast<int>(buf.size()), 0);
    if (n <= 0) continue;
    if (n > LIB3G_REPLY_SIZE)
      breach(std::string("oversized value in ") + key.name);
    if (std::memchr(buf.data(), '\0', static_cast<size_t>(n)) == nullptr)
      breach(std::string("unterminated value in ") + key.name);
  }
}

Sandbox &sandbox() {
  static Sandbox box;
  return box;
}

Guarded::Guarded(size_t size) : size_(size), buf_(size + 2 * kGuard, '\x5a') {
  std::memset(data(), 0, size);
}

void Guarded::check(const char *what) const {
  for (size_t i = 0; i < kGuard; ++i)
    if (buf_[i] != '\x5a' || buf_[kGuard + size_ + i] != '\x5a')
      breach(std::string("write outside the caller's buffer by ") + what);
  if (std::memchr(buf_.data() + kGuard, '\0', size_) == nullptr)
    breach(std::string("unterminated caller buffer from ") + what);
}

}  // namespace l3gfuzz
