#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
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
constexpr int kProfiles[] = {0,  2,  4,  9,  10, 11, 12,
                             14, 17, 18, 19, 20, 23, 24};

// The router's bare directories, each after its parent. Everything else
// under the root comes from the input or from the run.
constexpr const char *kDirs[] = {"/dev",          "/proc",    "/proc/bus",
                                 "/proc/bus/usb", "/tmp",     "/var",
                                 "/var/config",   "/var/run", "/var/dev"};

// Deeper than any path the library or an input makes.
constexpr int kMaxDepth = 16;

bool is_bare_dir(const std::string &path) {
  for (const char *d : kDirs)
    if (path == d) return true;
  return false;
}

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

// Whether a shell command is one of the fixed ones. The answer for a text
// never changes, so it is kept: std::regex is slow, and the same few
// commands come back in nearly every input.
bool allowed_command(const std::string &command) {
  static std::map<std::string, bool> known;
  const auto it = known.find(command);
  if (it != known.end()) return it->second;
  bool ok = false;
  for (const std::regex &re : allowed_commands())
    if (std::regex_match(command, re)) ok = true;
  if (known.size() >= 4096) known.clear();
  known.emplace(command, ok);
  return ok;
}

// The names in a directory, "." and ".." left out (read before anything in
// it is removed).
std::vector<std::string> names_in(const std::string &dir) {
  std::vector<std::string> out;
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return out;
  while (const dirent *e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
      continue;
    out.emplace_back(e->d_name);
  }
  closedir(d);
  return out;
}

bool read_whole(const std::string &path, std::string &out, bool follow_links) {
  out.clear();
  const int fd = ::open(path.c_str(),
                        O_RDONLY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW));
  if (fd < 0) return false;
  char buf[8192];
  for (;;) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    out.append(buf, static_cast<size_t>(r));
  }
  ::close(fd);
  return true;
}

void write_whole(const std::string &path, const std::string &content) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) breach("cannot write " + path);
  (void)!fchmod(fd, 0644);
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t w = ::write(fd, content.data() + done, content.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  ::close(fd);
}

// A RAM file system when there is one: the store fsyncs every setting it
// writes, which on a disk costs milliseconds an input.
std::string sandbox_base() {
  struct stat st;
  if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) &&
      access("/dev/shm", W_OK | X_OK) == 0)
    return "/dev/shm";
  const char *tmp = getenv("TMPDIR");
  if (tmp != nullptr && tmp[0] != '\0') return tmp;
  return "/tmp";
}

// The key a store file holds ("801e5900"), or 0 for anything else (a
// writer's temporary file, which begins with a dot).
uint32_t key_of(const std::string &name) {
  if (name.size() != 8) return 0;
  for (char c : name)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return 0;
  return static_cast<uint32_t>(std::strtoul(name.c_str(), nullptr, 16));
}

constexpr char kPrefix[] = "lib3g-fuzz-";

// Sandboxes of fuzzer processes that ended without their exit handlers (a
// crash, a timeout, a worker killed by the fork-mode parent): the process
// ID in the name no longer runs.
void remove_orphans(const std::string &base) {
  for (const std::string &name : names_in(base)) {
    if (name.compare(0, sizeof kPrefix - 1, kPrefix) != 0) continue;
    char *end = nullptr;
    const long pid = std::strtol(name.c_str() + sizeof kPrefix - 1, &end, 10);
    if (pid <= 0 || end == nullptr || *end != '-') continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ec;
    fs::remove_all(base + "/" + name, ec);
  }
}

}  // namespace

void breach(const std::string &what) {
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  std::abort();
}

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
  const std::string base = sandbox_base();
  remove_orphans(base);
  std::string tmpl =
      base + "/" + kPrefix + std::to_string(::getpid()) + "-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) breach("no sandbox");
  root_ = tmpl;
  store_ = root_ + "-store";
  fs::create_directories(store_);
  setenv("VARSTORE_DIR", store_.c_str(), 1);
  for (const char *d : kDirs) fs::create_directories(root_ + d);
  handle_ = open_varstore(0, 0);
  if (handle_ < 0) breach("store cannot be opened");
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
  planned_.clear();
  planned_keys_.clear();
  fakes_ = std::make_unique<l3gtest::Fakes>(root_);
  return *fakes_;
}

void Sandbox::write_file(const std::string &path, const std::string &content) {
  planned_[path] = content;
}

namespace {

bool same_state(const struct stat &a, const struct stat &b) {
  return a.st_mode == b.st_mode && a.st_ino == b.st_ino &&
         a.st_size == b.st_size && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

// Notes everything under `dir` (a router path, "" for the root) in seen_.
// With `check_pin`, every file's bytes are searched for the PIN, but for
// the files lay_out wrote or kept that nothing has touched since: their
// bytes are the input's, which never hold it.
void Sandbox::walk(const std::string &dir, int depth, bool check_pin) {
  std::string body;
  for (const std::string &name : names_in(root_ + dir)) {
    const std::string path = dir + "/" + name;
    const std::string full = root_ + path;
    struct stat st;
    if (lstat(full.c_str(), &st) != 0) continue;
    seen_[path] = st;
    if (S_ISDIR(st.st_mode)) {
      if (depth < kMaxDepth) walk(path, depth + 1, check_pin);
      continue;
    }
    if (!check_pin) continue;
    const auto known = known_.find(path);
    if (known != known_.end() && same_state(known->second.state, st)) continue;
    // A link counts as the file it names.
    struct stat target;
    if (stat(full.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) continue;
    if (!read_whole(full, body, true)) continue;
    if (body.find(kPin) != std::string::npos) breach("PIN in file " + full);
  }
}

bool Sandbox::remember(const std::string &path, const std::string &content,
                       std::map<std::string, Known> &known) const {
  struct stat st;
  if (lstat((root_ + path).c_str(), &st) != 0) return false;
  known[path] = Known{content, st};
  return true;
}

// The root is walked after every run (the PIN check), and nothing touches
// it between that walk and the next input's lay_out, so that walk tells
// what is there. A planned file stays when it is one lay_out wrote or kept
// with the same bytes and nothing has touched it since; everything else
// that is neither a bare directory nor such a file goes.
void Sandbox::lay_out() {
  sync_store();
  if (!seen_current_) {
    seen_.clear();
    walk("", 0, false);
  }
  seen_current_ = false;
  std::map<std::string, Known> known;
  std::string removed;  // a directory removed whole, with what it held
  for (const auto &[path, st] : seen_) {
    if (!removed.empty() && path.size() > removed.size() &&
        path.compare(0, removed.size(), removed) == 0 &&
        path[removed.size()] == '/')
      continue;
    const std::string full = root_ + path;
    if (S_ISDIR(st.st_mode)) {
      if (is_bare_dir(path)) continue;
      std::error_code ec;
      fs::remove_all(full, ec);
      removed = path;
      continue;
    }
    const auto plan = planned_.find(path);
    const auto was = known_.find(path);
    if (plan != planned_.end() && was != known_.end() && S_ISREG(st.st_mode) &&
        (st.st_mode & 07777) == 0644 && same_state(was->second.state, st) &&
        was->second.content == plan->second &&
        // Dated now, like a file just written: the lock's staleness goes
        // by its age.
        ::utimensat(AT_FDCWD, full.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) ==
            0 &&
        remember(path, plan->second, known))
      continue;
    ::unlink(full.c_str());
  }
  // A run may have removed a bare directory or put a file in its place.
  for (const char *d : kDirs) {
    const auto it = seen_.find(d);
    if (it != seen_.end() && S_ISDIR(it->second.st_mode)) continue;
    const std::string full = root_ + d;
    ::unlink(full.c_str());
    if (::mkdir(full.c_str(), 0755) != 0) breach("cannot make " + full);
  }
  for (const auto &[path, content] : planned_) {
    if (known.find(path) != known.end()) continue;
    write_whole(root_ + path, content);
    if (!remember(path, content, known)) breach("cannot see " + path);
  }
  known_.swap(known);
}

void Sandbox::set_int(uint32_t key, int value) {
  planned_keys_[key] =
      std::string(reinterpret_cast<const char *>(&value), sizeof value);
}

void Sandbox::set_str(uint32_t key, const std::string &value) {
  planned_keys_[key] = std::string(value.c_str(), value.size() + 1);
}

// The store holds the planned keys with their planned bytes and nothing
// else. A key the last input left with the same value stays: every write
// of the store is a temporary file, an fsync, a rename and an fsync of the
// directory.
void Sandbox::sync_store() {
  static std::vector<char> buf(70000);
  std::map<uint32_t, bool> placed;
  for (const std::string &name : names_in(store_)) {
    const uint32_t id = key_of(name);
    const auto plan = planned_keys_.find(id);
    if (id != 0 && plan != planned_keys_.end()) {
      const int n = read_varstore(handle_, id, buf.data(),
                                  static_cast<int>(buf.size()), 0);
      if (n == static_cast<int>(plan->second.size()) &&
          std::memcmp(buf.data(), plan->second.data(), plan->second.size()) ==
              0) {
        placed[id] = true;
        continue;
      }
    }
    const std::string full = store_ + "/" + name;
    if (::unlink(full.c_str()) != 0 && errno != ENOENT) {
      std::error_code ec;
      fs::remove_all(full, ec);
    }
  }
  for (const auto &[id, bytes] : planned_keys_)
    if (placed.find(id) == placed.end() &&
        write_varstore(handle_, id, bytes.data(),
                       static_cast<int>(bytes.size()), 0) != 0)
      breach("store refused a setting");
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

// Every string the library published is terminated, written with its
// terminator, and within a reply's size. Only the keys of this run are in
// the store, so only they are read.
void Sandbox::check_store() const {
  static std::vector<char> buf(70000);
  for (const std::string &name : names_in(store_)) {
    const uint32_t id = key_of(name);
    if (id == 0) continue;
    for (const lib3g::tooling::KeyInfo &key : lib3g::tooling::kKeys) {
      if (key.id != id || key.type != lib3g::tooling::KeyType::kString)
        continue;
      if (key.id == KEY_PIN_CODE || key.id == KEY_DEFAULT_PIN) continue;
      const int n = read_varstore(handle_, key.id, buf.data(),
                                  static_cast<int>(buf.size()), 0);
      if (n <= 0) continue;
      if (n > LIB3G_REPLY_SIZE)
        breach(std::string("oversized value in ") + key.name);
      if (std::memchr(buf.data(), '\0', static_cast<size_t>(n)) == nullptr)
        breach(std::string("unterminated value in ") + key.name);
    }
  }
}

void Sandbox::check() {
  // Shell commands: only the library's own fixed texts.
  for (const std::string &command : fakes_->shell_commands)
    if (!allowed_command(command))
      breach("shell command not among the fixed ones: " + command);
  // Log lines never show the PIN.
  for (const l3gtest::LogEntry &entry : fakes_->logs)
    if (entry.line.find(kPin) != std::string::npos)
      breach("PIN in a log line: " + entry.line);
  // Files under the root never hold the PIN.
  seen_.clear();
  walk("", 0, true);
  seen_current_ = true;
  check_store();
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
