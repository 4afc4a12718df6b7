#include "fakes.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/transport.h"
#include "varstore.h"

namespace l3gtest {
namespace fs = std::filesystem;

const std::string FakeModem::kFail = std::string(
    "\x01"
    "FAIL",
    5);

namespace {

// The callbacks take no context argument, so they reach their Fakes through this pointer and use
// it unchecked. It holds one object, so two Fakes must not be alive at once.
Fakes *g_fakes = nullptr;

// 1500000 becomes "1.500000" and then "1.5"; 2000000 ends as "2", since the zeros stop at the
// point, which goes last.
std::string fmt_us(long long us) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld.%06lld", us / 1000000, us % 1000000);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

const char *fake_root() { return g_fakes->root().c_str(); }

int fake_shell(const char *command) {
  const std::string router = g_fakes->unroot(command);
  g_fakes->shell_commands.push_back(router);
  g_fakes->events.push_back("SHELL " + router);
  if (g_fakes->shell_runs_for_real) {
    // Runs the rooted text, not the recorded router text, so that paths stay under the test root.
    // A handler's value replaces the status, which is otherwise the raw one from std::system.
    const int rc = std::system(command);
    if (g_fakes->shell_handler) return g_fakes->shell_handler(router);
    return rc;
  }
  return g_fakes->shell_handler ? g_fakes->shell_handler(router) : 0;
}

void fake_sleep_seconds(unsigned s) {
  g_fakes->sleeps_us.push_back(static_cast<long long>(s) * 1000000);
  g_fakes->now_us += static_cast<long long>(s) * 1000000;
  g_fakes->events.push_back("SLEEP " + fmt_us(s * 1000000LL));
}

void fake_sleep_microseconds(unsigned us) {
  g_fakes->sleeps_us.push_back(us);
  g_fakes->now_us += us;
  g_fakes->events.push_back("SLEEP " + fmt_us(us));
}

int fake_wait_readable(int, unsigned us) {
  const long long came = g_fakes->on_wait ? g_fakes->on_wait(us) : -1;
  const bool woken = came >= 0 && came <= us;
  fake_sleep_microseconds(static_cast<unsigned>(woken ? came : us));
  return woken ? 1 : 0;
}

long long fake_monotonic_us() { return g_fakes->now_us; }

void fake_log(int priority, const char *format, va_list args) {
  va_list count;
  va_copy(count, args);
  const int n = std::vsnprintf(nullptr, 0, format, count);
  va_end(count);
  std::string line(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(line.data(), line.size() + 1, format, args);
  g_fakes->logs.push_back({priority, line});
  g_fakes->events.push_back("LOG " + line);
}

int fake_at(const char *port, const char *command, char *reply, int s, int us) {
  if (g_fakes->real_transport)
    return lib3g::transport_exchange(port, command, reply, s, us);
  g_fakes->events.push_back(std::string("AT ") + port + " " + show(command));
  const int n =
      g_fakes->modem.exchange(port, command, reply, s, us, g_fakes->now_us);
  const long long wait = static_cast<long long>(s) * 1000000 + us;
  // A silent modem costs both passes of the transport.
  g_fakes->now_us += n == 0 ? 2 * wait : wait;
  return n;
}

}  // namespace

bool redirects_privately(const std::string &command,
                         const std::string &pipeline, const std::string &path) {
  const size_t slash = path.rfind('/');
  const std::string dir = path.substr(0, slash + 1);
  const std::string name = path.substr(slash + 1);
  const std::string head = pipeline + " > " + dir + "." + name + ".";
  const std::string tail = "/" + name;
  if (command.size() != head.size() + 12 + tail.size()) return false;
  if (command.compare(0, head.size(), head) != 0) return false;
  if (command.compare(head.size() + 12, tail.size(), tail) != 0) return false;
  for (size_t i = head.size(); i < head.size() + 12; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(command[i]))) return false;
  return true;
}

std::string redirect_target(const std::string &command) {
  const size_t at = command.rfind(" > ");
  return at == std::string::npos ? "" : command.substr(at + 3);
}

std::string show(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
      out += buf;
    } else
      out += c;
  }
  return out;
}

FakeModem &FakeModem::on(const std::string &command, const std::string &reply,
                         const std::string &port) {
  return on_fn(
      command, [reply](const Exchange &) { return reply; }, port);
}

FakeModem &FakeModem::on_seq(const std::string &command,
                             const std::vector<std::string> &replies,
                             const std::string &port) {
  // The counter is shared because copying a std::function copies its captures; all copies must
  // advance together. Replies "a", "b" give a, b, b and so on.
  auto next = std::make_shared<size_t>(0);
  return on_fn(
      command,
      [replies, next](const Exchange &) {
        if (replies.empty()) return std::string();
        const size_t i = *next < replies.size() ? *next : replies.size() - 1;
        ++*next;
        return replies[i];
      },
      port);
}

FakeModem &FakeModem::on_fn(const std::string &command, Handler handler,
                            const std::string &port) {
  rules_.add(command, port, std::move(handler));
  return *this;
}

std::shared_ptr<ProfileModem> FakeModem::play(const std::string &profile_text,
                                              const std::string &port) {
  std::shared_ptr<ProfileModem> modem = ProfileModem::parse(profile_text);
  if (!modem) return nullptr;
  on_fn(
      "*",
      [modem](const Exchange &e) {
        const sim3g::Answer a = modem->answer(e.port, e.command, 0);
        const long long wait_us =
            static_cast<long long>(e.wait_seconds) * 1000000 +
            e.wait_microseconds;
        if (a.silent || a.delay_ms * 1000LL > wait_us) return std::string();
        return a.bytes;
      },
      port);
  return modem;
}

int FakeModem::exchange(const std::string &port, const std::string &command,
                        char *reply, int seconds, int microseconds,
                        long long now_us) {
  Exchange e{port, command, seconds, microseconds, now_us};
  log_.push_back(e);
  const Handler *handler = rules_.find(port, command);
  if (handler == nullptr) return 0;
  const std::string r = (*handler)(e);
  if (r == kFail) return -1;
  // The transport writes at most 4095 bytes and never terminates.
  const size_t n = r.size() < 4095 ? r.size() : 4095;
  std::memcpy(reply, r.data(), n);
  return static_cast<int>(n);
}

std::vector<std::string> FakeModem::commands() const {
  std::vector<std::string> out;
  for (const Exchange &e : log_) out.push_back(e.port + " " + show(e.command));
  return out;
}

int FakeModem::count(const std::string &command) const {
  int n = 0;
  for (const Exchange &e : log_) n += e.command == command;
  return n;
}

Fakes::Fakes(const std::string &root) : root_(root) {
  platform_ = {fake_root,
               fake_shell,
               fake_sleep_seconds,
               fake_sleep_microseconds,
               fake_log,
               fake_at,
               lib3g::transport_exchange_msg,
               fake_wait_readable,
               fake_monotonic_us};
  g_fakes = this;
  lib3g::set_platform(&platform_);
}

Fakes::~Fakes() {
  lib3g::set_platform(nullptr);
  g_fakes = nullptr;
}

std::string Fakes::unroot(const std::string &text) const {
  // An empty root would be found at position 0 forever while erasing nothing, and the loop below
  // would never end.
  if (root_.empty()) return text;
  std::string out = text;
  for (size_t at; (at = out.find(root_)) != std::string::npos;)
    out.erase(at, root_.size());
  return out;
}

bool Fakes::logged(const std::string &needle) const {
  for (const LogEntry &l : logs)
    if (l.line.find(needle) != std::string::npos) return true;
  return false;
}

long long Fakes::slept_us() const {
  long long total = 0;
  for (long long s : sleeps_us) total += s;
  return total;
}

void LibTest::SetUp() {
  char tmpl[] = "/tmp/lib3g-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  root_ = tmpl;
  for (const char *d : {"/dev", "/proc/bus/usb", "/tmp", "/var/config",
                        "/var/run", "/var/dev", "/store"})
    fs::create_directories(root_ + d);
  store_dir_ = root_ + "/store";
  // Must be set before the store is opened; the 1 replaces the directory left by an earlier test.
  setenv("VARSTORE_DIR", store_dir_.c_str(), 1);
  handle_ = open_varstore(0, 0);
  ASSERT_GE(handle_, 0);
  fakes_ = std::make_unique<Fakes>(root_);
}

// gtest calls this even when an ASSERT ended SetUp early, so fakes_ may be null and handle_ still
// -1.
void LibTest::TearDown() {
  fakes_.reset();
  if (handle_ >= 0) close_varstore(handle_);
  std::error_code ec;
  fs::remove_all(root_, ec);
}

std::string LibTest::rooted(const std::string &path) const {
  return root_ + path;
}

void LibTest::write_file(const std::string &path, const std::string &content) {
  fs::create_directories(fs::path(rooted(path)).parent_path());
  std::ofstream f(rooted(path), std::ios::binary | std::ios::trunc);
  f << content;
}

std::optional<std::string> LibTest::read_file(const std::string &path) const {
  std::ifstream f(rooted(path), std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool LibTest::exists(const std::string &path) const {
  struct stat st;
  // lstat does not follow links, so a dangling symlink counts as existing.
  return lstat(rooted(path).c_str(), &st) == 0;
}

void LibTest::make_symlink(const std::string &target, const std::string &path) {
  fs::create_directories(fs::path(rooted(path)).parent_path());
  std::error_code ec;
  // create_symlink throws if the path is taken, so an old entry goes first. The target is stored
  // as given, without the test root.
  fs::remove(rooted(path), ec);
  fs::create_symlink(target, rooted(path));
}

void LibTest::set_int(uint32_t key, int value) {
  write_varstore(handle_, key, &value, sizeof value, 0);
}

void LibTest::set_str(uint32_t key, const std::string &value) {
  // The terminating NUL is stored too: "abc" takes 4 bytes.
  write_varstore(handle_, key, value.c_str(),
                 static_cast<int>(value.size() + 1), 0);
}

std::optional<int> LibTest::get_int(uint32_t key) const {
  int v = 0;
  if (read_varstore(handle_, key, &v, sizeof v, 1) <= 0) return std::nullopt;
  return v;
}

std::optional<std::string> LibTest::get_str(uint32_t key) const {
  std::vector<char> buf(4096, '\0');
  if (read_varstore(handle_, key, buf.data(), 4096, 1) <= 0)
    return std::nullopt;
  // Ends the text even if the value filled the whole buffer, at the cost of its last byte.
  buf.back() = '\0';
  return std::string(buf.data());
}

void LibTest::set_usb_id(int vendor, int product) {
  set_int(0x801e1400u, vendor);
  set_int(0x801e1500u, product);
}

void LibTest::attach_modem(int vendor, int product) {
  set_usb_id(vendor, product);
  write_file("/var/usbserial", usbserial_line(vendor, product));
}

std::string usbserial_line(int vendor, int product) {
  // The longest line is 20 characters plus the NUL. IDs are not padded: 0x0408 prints as "408".
  char line[32];
  std::snprintf(line, sizeof line, "1 %x %x\n", vendor, product);
  return line;
}

}  // namespace l3gtest
