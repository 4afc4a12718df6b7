// The router's shared directories ("/tmp", "/var/run", "/var/config") are
// open to every process, and the library and the firmware programs write
// there as root. Here an unprivileged user (nobody) beside root plants
// symbolic links, FIFOs and directories at every fixed path they write
// (root plants the hard links: this kernel's protected_hardlinks would stop
// nobody, a router kernel often lacks it), before the writes and during
// them in bounded race loops. No planted link is ever followed or written
// through, no open blocks, nothing is left behind. Also here: the modes of
// the files that hold secrets, an open on a full store, and the inputs that
// 3gctl and send_ATcmd refuse.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "case_names.h"
#include "core/lock.h"
#include "core/textfile.h"
#include "fakes.h"
#include "found_process.h"
#include "fw_files.h"
#include "fw_tool.h"
#include "lib_3g.h"
#include "lib_3g_tooling.h"
#include "pty_modem.h"
#include "varstore.h"

namespace l3gtest {
namespace {

namespace fs = std::filesystem;

constexpr char kVictimText[] = "root's own file\n";

// What an attacker leaves at a fixed path.
enum class Plant {
  kLinkToVictim,  // a symbolic link to root's file
  kDanglingLink,  // a symbolic link to nothing
  kHardLink,      // a second name of root's file (planted by root)
  kFifo,          // an open() for reading blocks on it
  kDirectory,     // with a file and a subdirectory holding a file
  kDevice,        // a character device like /dev/null (planted by root)
};

const char *plant_name(Plant p) {
  switch (p) {
    case Plant::kLinkToVictim:
      return "link_to_victim";
    case Plant::kDanglingLink:
      return "dangling_link";
    case Plant::kHardLink:
      return "hard_link";
    case Plant::kFifo:
      return "fifo";
    case Plant::kDirectory:
      return "directory";
    case Plant::kDevice:
      return "device";
  }
  return "?";
}

void PrintTo(Plant p, std::ostream *os) { *os << plant_name(p); }

const auto kEveryPlant =
    ::testing::Values(Plant::kLinkToVictim, Plant::kDanglingLink,
                      Plant::kHardLink, Plant::kFifo, Plant::kDirectory,
                      Plant::kDevice);

std::string plant_test_name(const ::testing::TestParamInfo<Plant> &info) {
  return plant_name(info.param);
}

struct Nobody {
  uid_t uid = 65534;
  gid_t gid = 65534;
};

Nobody nobody() {
  Nobody n;
  if (const passwd *pw = getpwnam("nobody")) {
    n.uid = pw->pw_uid;
    n.gid = pw->pw_gid;
  }
  return n;
}

// Drops to the unprivileged user for good (in a child process).
bool become_nobody() {
  const Nobody n = nobody();
  return setgroups(0, nullptr) == 0 && setgid(n.gid) == 0 &&
         setuid(n.uid) == 0 && geteuid() == n.uid;
}

class SecurityTest : public LibTest {
 protected:
  void SetUp() override {
    LibTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "needs root, as the router runs it";
    // Every process may write into the shared directories; they belong to
    // the unprivileged user, so that where the kernel's protected_symlinks
    // is on, root still follows the links planted there, as a router
    // kernel without it would.
    const Nobody n = nobody();
    ASSERT_EQ(chmod(rooted("").c_str(), 0755), 0);
    for (const char *d : {"/tmp", "/var/run", "/var/config"}) {
      ASSERT_EQ(chown(rooted(d).c_str(), n.uid, n.gid), 0);
      ASSERT_EQ(chmod(rooted(d).c_str(), 01777), 0);
    }
    chmod(rooted("/var").c_str(), 0755);
    victim_ = rooted("/victim");
    std::ofstream(victim_) << kVictimText;
    ASSERT_EQ(chmod(victim_.c_str(), 0600), 0);
  }

  // Root's file is as it was: its content and its mode.
  void expect_victim_intact() {
    std::ifstream f(victim_);
    const std::string text((std::istreambuf_iterator<char>(f)),
                           std::istreambuf_iterator<char>());
    EXPECT_EQ(text, kVictimText);
    struct stat st;
    ASSERT_EQ(stat(victim_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
  }

  // Runs fn as nobody in a child process; its exit status.
  int as_nobody(const std::function<int()> &fn) {
    const pid_t pid = fork();
    if (pid == 0) _exit(become_nobody() ? fn() : 99);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Plants p at the router path.
  void plant(Plant p, const std::string &path) {
    const std::string at = rooted(path);
    const std::string victim = victim_;
    switch (p) {
      case Plant::kHardLink:
        ASSERT_EQ(link(victim.c_str(), at.c_str()), 0) << at;
        return;
      case Plant::kDevice:
        ASSERT_EQ(mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << at;
        return;
      case Plant::kLinkToVictim:
      case Plant::kDanglingLink:
      case Plant::kFifo:
      case Plant::kDirectory:
        break;
    }
    const int rc = as_nobody([p, at, victim] {
      switch (p) {
        case Plant::kLinkToVictim:
          return symlink(victim.c_str(), at.c_str()) == 0 ? 0 : 1;
        case Plant::kDanglingLink:
          return symlink((victim + ".gone").c_str(), at.c_str()) == 0 ? 0 : 1;
        case Plant::kFifo:
          return mkfifo(at.c_str(), 0666) == 0 ? 0 : 1;
        case Plant::kDirectory: {
          const bool made = mkdir(at.c_str(), 0777) == 0 &&
                            mkdir((at + "/sub").c_str(), 0777) == 0 &&
                            close(open((at + "/file").c_str(),
                                       O_CREAT | O_WRONLY, 0666)) == 0 &&
                            close(open((at + "/sub/file").c_str(),
                                       O_CREAT | O_WRONLY, 0666)) == 0;
          return made ? 0 : 1;
        }
        case Plant::kHardLink:
        case Plant::kDevice:
          break;
      }
      return 1;
    });
    ASSERT_EQ(rc, 0) << "nobody could not plant " << plant_name(p) << " at "
                     << at;
  }

  // The names in a router directory that start with `prefix`.
  std::vector<std::string> entries(const std::string &dir,
                                   const std::string &prefix) {
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(rooted(dir))) {
      const std::string name = e.path().filename().string();
      if (name.compare(0, prefix.size(), prefix) == 0) out.push_back(name);
    }
    return out;
  }

  // What is at a router path: 'f' a regular file, 'l' a link, 'd' a
  // directory, 'p' a FIFO, 'c' a device, '-' nothing.
  char kind(const std::string &path) {
    struct stat st;
    if (lstat(rooted(path).c_str(), &st) != 0) return '-';
    if (S_ISREG(st.st_mode)) return 'f';
    if (S_ISLNK(st.st_mode)) return 'l';
    if (S_ISDIR(st.st_mode)) return 'd';
    if (S_ISFIFO(st.st_mode)) return 'p';
    return 'c';
  }

  std::string victim_;
};

// ---- Every fixed path the library writes ----

struct Writer {
  const char *name;
  const char *path;
  std::string content;  // what the path holds afterwards
  // Arranges the modem and runs the library's writer.
  std::function<void(int handle, Fakes &)> run;
};

// The LC5730's operator query: it switches the operator's form once
// ("/tmp/set_LC5730"), roams on GSM ("/tmp/roam", "/tmp/service_type").
void query_lc5730(int handle, Fakes &f) {
  f.modem.on("AT+COPS=3,1\r", "\r\nOK\r\n");
  f.modem.on("AT+COPS?\r", "\r\n+COPS: 0,1,\"CMCC\",7\r\n\r\nOK\r\n");
  f.modem.on("AT^SYSINFO\r", "\r\n^SYSINFO:2,3,1,3,1\r\n\r\nOK\r\n");
  char name[LIB3G_NAME_SIZE] = {};
  int type = 0;
  get_3g_network_name(handle, name, &type);
}

// The rows that need a scripted modem run through the exported calls; the
// others through the writer the library uses for them.
std::vector<Writer> writers() {
  const auto through_writer = [](const char *path, const char *content) {
    return [path, content](int, Fakes &) {
      lib3g::write_text_file(path, content);
    };
  };
  // A firmware pipeline whose output the library keeps in the file; the
  // shell stand-in prints `output` into the redirection.
  const auto through_pipeline = [](const char *command, const char *path,
                                   const char *output) {
    return [command, path, output](int, Fakes &f) {
      f.shell_handler = [&f, output](const std::string &line) {
        std::ofstream(f.root() + redirect_target(line)) << output;
        return 0;
      };
      lib3g::run_into_file(command, path);
    };
  };
  return {
      {"roam", "/tmp/roam", "1\n", query_lc5730},
      {"service_type", "/tmp/service_type", "0\n", query_lc5730},
      {"set_LC5730", "/tmp/set_LC5730", "1\n", query_lc5730},
      {"abc", "/tmp/abc", "result=\r\nOK\r\n\n",
       [](int, Fakes &f) {
         f.modem.on("AT\r", "\r\nOK\r\n");
         reset_modem();
       }},
      {"imsi", "/var/config/imsi", "510090000\n",
       [](int, Fakes &) {
         char imsi[LIB3G_IMSI_SIZE] = {};
         get_imsi(imsi);
       }},
      {"modem", "/var/config/modem", "ttyUSB0\n",
       [](int, Fakes &f) {
         f.shell_handler = [&f](const std::string &command) {
           std::ofstream(f.root() + redirect_target(command)) << "ttyUSB0\n";
           return 0;
         };
         check_modem_link();
       }},
      {"modem2", "/var/config/modem2", "ttyUSB2\n",
       through_pipeline("ls -al /var/dev/modem2", "/var/config/modem2",
                        "ttyUSB2\n")},
      {"signal_strength", "/var/config/3g_signal_strength", "57\n",
       through_pipeline("iwconfig ib0", "/var/config/3g_signal_strength",
                        "57\n")},
      {"driver", "/tmp/driver", "1\n", through_writer("/tmp/driver", "1\n")},
      {"is_wm", "/var/config/is_wm", "1\n",
       through_writer("/var/config/is_wm", "1\n")},
      {"voice_register_status", "/var/config/3g_voice_register_status", "1\n",
       through_writer("/var/config/3g_voice_register_status", "1\n")},
      {"card_version", "/var/config/3g_card_version", "11.608\n",
       through_writer("/var/config/3g_card_version", "11.608\n")},
  };
}

struct WriterCase {
  Writer writer;
  Plant plant;
};

void PrintTo(const WriterCase &c, std::ostream *os) {
  *os << c.writer.name << " " << plant_name(c.plant);
}

struct WriterCaseName {
  std::string operator()(
      const ::testing::TestParamInfo<WriterCase> &info) const {
    return std::string(info.param.writer.name) + "_" +
           plant_name(info.param.plant);
  }
};

std::vector<WriterCase> writer_cases() {
  std::vector<WriterCase> out;
  for (const Writer &w : writers())
    for (Plant p : {Plant::kLinkToVictim, Plant::kDanglingLink,
                    Plant::kHardLink, Plant::kFifo, Plant::kDirectory})
      out.push_back({w, p});
  return out;
}

class PlantedPathTest : public SecurityTest,
                        public ::testing::WithParamInterface<WriterCase> {};

TEST_P(PlantedPathTest, IsReplacedNeverFollowed) {
  const WriterCase &c = GetParam();
  // The modems whose files these are: the LC5730 (its operator files),
  // the Sony Ericsson that is reset, the card without an IMSI query.
  const std::string path = c.writer.path;
  if (path == "/tmp/abc")
    attach_modem(0x0fce, 0xd0cf);
  else if (path == "/var/config/imsi")
    attach_modem(0x1726, 0x1000);
  else
    attach_modem(0x1ab7, 0x5730);
  if (path == "/tmp/roam" || path == "/tmp/service_type")
    write_file("/tmp/set_LC5730", "1\n");
  plant(c.plant, path);
  alarm(30);  // an open that blocks ends the test here
  c.writer.run(handle(), *fakes_);
  alarm(0);
  expect_victim_intact();
  const std::string base = path.substr(path.rfind('/') + 1);
  const std::string dir = path.substr(0, path.rfind('/'));
  if (c.plant == Plant::kDirectory) {
    // A directory refuses the rename: the write fails, nothing changes.
    EXPECT_EQ(kind(path), 'd');
  } else {
    EXPECT_EQ(kind(path), 'f');
    EXPECT_EQ(read_file(path), c.writer.content);
    struct stat st;
    ASSERT_EQ(lstat(rooted(path).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_nlink, 1u);
  }
  // No private temporary or directory is left beside it.
  EXPECT_EQ(entries(dir, "." + base + "."), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Writers, PlantedPathTest,
                         ::testing::ValuesIn(writer_cases()), WriterCaseName());

// A file the library only reads is read when it is a regular file, never
// through a link (root's file would be read) and never blocking on a FIFO.
TEST_F(SecurityTest, ReadsTakeRegularFilesOnly) {
  plant(Plant::kLinkToVictim, "/var/config/imsi");
  plant(Plant::kFifo, "/var/run/3g_ifname");
  alarm(30);
  char imsi[LIB3G_IMSI_SIZE] = {};
  attach_modem(0x12d1, 0x1001);
  modem().on("AT+CIMI\r", "\r\n262011234567890\r\n\r\nOK\r\n");
  EXPECT_EQ(get_imsi(imsi), 0);
  EXPECT_STREQ(imsi, "262011234567890");  // from the modem, not the link
  char name[LIB3G_IFNAME_MAX + 1] = {};
  EXPECT_EQ(get_3g_ifname(name), -1);
  alarm(0);
  expect_victim_intact();
}

// ---- The firmware programs' files in /var/run ----

class PlantedRecordTest : public SecurityTest,
                          public ::testing::WithParamInterface<Plant> {};

// A service's record ("/var/run/get_3g_status.pid", "/var/run/3g-action.pid")
// is taken as a new file of the service's own: whatever was planted there
// goes (an empty directory too), and the record's write never reaches
// root's file.
TEST_P(PlantedRecordTest, RecordIsTakenAsANewFile) {
  for (const char *path : {fw::kMonitorRecord, fw::kLinkRecord}) {
    plant(GetParam(), path);
    if (GetParam() == Plant::kDirectory) {
      ASSERT_EQ(fs::remove_all(rooted(path) + "/sub") > 0, true);
      ASSERT_TRUE(fs::remove(rooted(path) + "/file"));
    }
    alarm(30);
    long holder = 0;
    const int fd = fw::record_take(rooted(path).c_str(), &holder);
    ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
    EXPECT_TRUE(fw::record_write(fd, 4711));
    EXPECT_TRUE(fw::record_is_held(rooted(path).c_str()));
    long pid = 0;
    EXPECT_FALSE(fw::record_holder(rooted(path).c_str(), &pid) && pid != 4711);
    alarm(0);
    EXPECT_EQ(kind(path), 'f');
    EXPECT_EQ(read_file(path), "4711\n");
    fw::record_release(fd, rooted(path).c_str());
    EXPECT_EQ(kind(path), '-');
    expect_victim_intact();
  }
}

// The link's chat script and pppd options (they hold the PPP password)
// are written as new files of mode 0600, whatever was planted there.
TEST_P(PlantedRecordTest, LinkFilesAreNewPrivateFiles) {
  for (const char *path :
       {"/var/run/3g-action.chat", "/var/run/3g-action.options"}) {
    plant(GetParam(), path);
    const std::string text = "password s3cret\n";
    const bool written =
        fw::write_atomic(rooted(path).c_str(), text.data(), text.size(), 0600);
    EXPECT_EQ(entries("/var/run", std::string(path + 9) + ".tmp"),
              std::vector<std::string>{});
    expect_victim_intact();
    if (GetParam() == Plant::kDirectory) {
      // A directory refuses the rename: the write fails, nothing changes.
      EXPECT_FALSE(written);
      EXPECT_EQ(kind(path), 'd');
      continue;
    }
    EXPECT_TRUE(written);
    EXPECT_EQ(kind(path), 'f');
    EXPECT_EQ(read_file(path), text);
    struct stat st;
    ASSERT_EQ(lstat(rooted(path).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(entries("/var/run", std::string(path + 9) + ".tmp"),
              std::vector<std::string>{});
    expect_victim_intact();
  }
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedRecordTest, kEveryPlant,
                         plant_test_name);

// ---- The shared port's lock ----

class PlantedLockTest : public SecurityTest,
                        public ::testing::WithParamInterface<Plant> {};

TEST_P(PlantedLockTest, IsClearedAtOnceAndLeavesNothing) {
  plant(GetParam(), lib3g::kLockFile);
  alarm(30);
  if (GetParam() == Plant::kHardLink) {
    // A regular file without an owner record, as the empty lock of other
    // firmware programs: waited for, never written, removed (the name, not
    // root's file) when the tries run out.
    lib3g::SharedPortLock lock = lib3g::take_lock(5);
    EXPECT_FALSE(lock);
    EXPECT_EQ(kind(lib3g::kLockFile), '-');
    fakes_->sleeps_us.clear();
    expect_victim_intact();
    plant(GetParam(), lib3g::kLockFile);
    EXPECT_EQ(atcmd_lock(), 1);
    EXPECT_EQ(atcmd_unlock(), 0);
    alarm(0);
    expect_victim_intact();
    return;
  }
  {
    lib3g::SharedPortLock lock = lib3g::take_lock(5);
    EXPECT_TRUE(lock);
    EXPECT_EQ(kind(lib3g::kLockFile), 'f');
    // Taken on the first try: no second spent waiting.
    EXPECT_EQ(fakes_->sleeps_us, std::vector<long long>{});
  }
  EXPECT_EQ(kind(lib3g::kLockFile), '-');
  // The library's own interface, used by other firmware programs, too.
  plant(GetParam(), lib3g::kLockFile);
  EXPECT_EQ(atcmd_lock(), 0);
  EXPECT_EQ(kind(lib3g::kLockFile), 'f');
  EXPECT_EQ(atcmd_unlock(), 0);
  alarm(0);
  expect_victim_intact();
  EXPECT_EQ(entries("/tmp", "atcmd_lock"), std::vector<std::string>{});
  EXPECT_EQ(entries("/tmp", ".atcmd_lock"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedLockTest, kEveryPlant, plant_test_name);

// The names the lock's record once went under ("atcmd_lock.PID", its
// ".stale" twin) are no longer used: hard links to root's file planted
// there are never written through.
TEST_F(SecurityTest, LockNamesCannotBePredicted) {
  const std::string pid = std::to_string(getpid());
  plant(Plant::kHardLink, "/tmp/atcmd_lock." + pid);
  plant(Plant::kHardLink, "/tmp/atcmd_lock." + pid + ".stale");
  for (int i = 0; i < 20; ++i) {
    lib3g::SharedPortLock lock = lib3g::take_lock(1);
    EXPECT_TRUE(lock);
  }
  expect_victim_intact();
}

// An owner that holds the lock's flock keeps the lock however long it holds
// it: a long exchange, or a holder stopped by SIGSTOP. When it ends, the
// next caller takes the lock over at once.
TEST_F(SecurityTest, FlockHolderKeepsItsLockHoweverOld) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    lib3g::SharedPortLock lock = lib3g::take_lock(1);
    const char byte = lock ? 1 : 0;
    (void)!write(ready[1], &byte, 1);
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  kill(holder, SIGSTOP);
  // Held for two hours, as far as the file's age tells.
  const timeval old[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
  ASSERT_EQ(utimes(rooted(lib3g::kLockFile).c_str(), old), 0);
  {
    lib3g::SharedPortLock lock = lib3g::take_lock(5);
    EXPECT_FALSE(lock);
  }
  EXPECT_EQ(read_file(lib3g::kLockFile), std::to_string(holder) + " flock\n");
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  {
    lib3g::SharedPortLock lock = lib3g::take_lock(1);
    EXPECT_TRUE(lock);
    EXPECT_TRUE(lock.took_over());
  }
  close(ready[0]);
  close(ready[1]);
}

// ---- Race loops: nobody re-plants while root writes ----

// Counts shared between the planting child and the test.
struct RaceCounts {
  std::atomic<long> planted{0};
  std::atomic<bool> stop{false};
};

class RaceTest : public SecurityTest {
 protected:
  void SetUp() override {
    SecurityTest::SetUp();
    if (IsSkipped()) return;
    void *shared = mmap(nullptr, sizeof(RaceCounts), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    counts_ = new (shared) RaceCounts();
  }
  void TearDown() override {
    stop_planting();
    if (counts_ != nullptr) munmap(counts_, sizeof(RaceCounts));
    SecurityTest::TearDown();
  }

  // nobody plants links to root's file and FIFOs at the paths, over and
  // over, until told to stop (at most 200000 plants).
  void start_planting(const std::vector<std::string> &paths) {
    std::vector<std::string> at;
    for (const std::string &p : paths) at.push_back(rooted(p));
    const std::string victim = victim_;
    RaceCounts *counts = counts_;
    planter_ = fork();
    if (planter_ != 0) return;
    if (!become_nobody()) _exit(99);
    for (long i = 0; i < 200000 && !counts->stop.load(); ++i) {
      const std::string &path = at[static_cast<size_t>(i) % at.size()];
      unlink(path.c_str());  // its own plant; root's files it cannot remove
      const bool made = i % 3 == 2 ? mkfifo(path.c_str(), 0666) == 0
                                   : symlink(victim.c_str(), path.c_str()) == 0;
      if (made) counts->planted.fetch_add(1);
      if (i % 64 == 63) sched_yield();
    }
    _exit(0);
  }
  void stop_planting() {
    if (planter_ <= 0) return;
    counts_->stop.store(true);
    int status = 0;
    waitpid(planter_, &status, 0);
    planter_ = -1;
  }
  long planted() const { return counts_->planted.load(); }

  RaceCounts *counts_ = nullptr;
  pid_t planter_ = -1;
};

// Root rewrites the shared files while nobody re-plants links and FIFOs at
// them: root's file never changes, and no write blocks.
TEST_F(RaceTest, FileWritesNeverFollowARacingLink) {
  const std::vector<std::string> paths = {"/tmp/roam", "/tmp/abc",
                                          "/tmp/driver", "/var/config/imsi"};
  start_planting(paths);
  constexpr int kRounds = 2000;
  alarm(60);
  int written = 0;
  for (int i = 0; i < kRounds; ++i)
    written += lib3g::write_text_file(
        paths[static_cast<size_t>(i) % paths.size()].c_str(), "1\n");
  alarm(0);
  stop_planting();
  expect_victim_intact();
  std::printf(
      "[figures] file race: %d writes (%d whole), %ld plants by "
      "nobody, none followed\n",
      kRounds, written, planted());
  EXPECT_GT(planted(), 0);
  EXPECT_GT(written, 0);
}

// Root takes and releases the lock while nobody re-plants links and FIFOs
// at its path: every take ends within its tries, root's file never
// changes, nothing is left behind.
TEST_F(RaceTest, LockTakesNeverBlockOnARacingPlant) {
  start_planting({lib3g::kLockFile});
  constexpr int kRounds = 1000;
  alarm(60);
  int held = 0;
  for (int i = 0; i < kRounds; ++i) {
    lib3g::SharedPortLock lock = lib3g::take_lock(5);
    held += lock ? 1 : 0;
  }
  alarm(0);
  stop_planting();
  expect_victim_intact();
  std::printf(
      "[figures] lock race: %d takes (%d held), %ld plants by "
      "nobody, none followed\n",
      kRounds, held, planted());
  EXPECT_GT(planted(), 0);
  // nobody may keep re-planting as fast as the takes clear: each take
  // still ends within its tries.
  EXPECT_GT(held, 0);
  // What nobody planted last is its own; nothing of root's is left.
  unlink(rooted(lib3g::kLockFile).c_str());
  EXPECT_EQ(entries("/tmp", ".atcmd_lock"), std::vector<std::string>{});
}

// ---- Secrets ----

struct SecretCase {
  const char *name;
  uint32_t key;
  unsigned mode;
};

void PrintTo(const SecretCase &c, std::ostream *os) { *os << c.name; }

class SecretModeTest : public SecurityTest,
                       public ::testing::WithParamInterface<SecretCase> {};

TEST_P(SecretModeTest, SecretsAreReadableByRootAlone) {
  const SecretCase &c = GetParam();
  set_str(c.key, "s3cret");
  char name[16];
  std::snprintf(name, sizeof name, "/store/%08x", static_cast<unsigned>(c.key));
  struct stat st;
  ASSERT_EQ(stat(rooted(name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, c.mode);
  EXPECT_EQ(lib3g::tooling::is_secret_key(c.key), c.mode == 0600);
  // nobody reads the other keys, never a secret.
  const std::string file = rooted(name);
  const int readable = as_nobody([file] {
    const int fd = open(file.c_str(), O_RDONLY);
    return fd >= 0 ? 1 : 0;
  });
  EXPECT_EQ(readable, c.mode == 0600 ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SecretModeTest,
    ::testing::Values(SecretCase{"pin", KEY_PIN_CODE, 0600},
                      SecretCase{"default_pin", KEY_DEFAULT_PIN, 0600},
                      SecretCase{"apn_password", KEY_APN_PASSWORD, 0600},
                      SecretCase{"link_password", KEY_3G_APN_PASSWORD, 0600},
                      SecretCase{"apn_user", KEY_APN_USER, 0644},
                      SecretCase{"network_name", KEY_NETWORK_NAME, 0644}),
    CaseName());

// A secret stored before its mark (or by another store) is put at 0600 by
// the next program that opens the store (the store looks at its files once
// per process start).
TEST_F(SecurityTest, OpenProtectsAnOlderSecret) {
  set_str(KEY_PIN_CODE, "1234");
  const std::string file = rooted("/store/001e0004");
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  std::vector<std::string> argv = tool_command(L3G_3GCTL);
  argv.push_back("keys");
  const ProcessResult r = run_process(argv, {"LIB3G_ROOT=" + fakes_->root()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// ---- A full store ----

// The store on a small file system of its own, filled up: the open cannot
// record its state, logs why at LOG_ERR and returns -1; 3gctl open names
// the store; auto_apn does not report an APN the store did not take.
TEST_F(SecurityTest, OpenOnAFullStoreFails) {
  if (unshare(CLONE_NEWNS) != 0 ||
      mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", rooted("/store").c_str(), "tmpfs", 0, "size=16k") != 0)
    GTEST_SKIP() << "no tmpfs of its own here: " << std::strerror(errno);
  const int h = open_varstore(0, 0);
  ASSERT_GE(h, 0);
  ASSERT_EQ(write_varstore(h, KEY_APN, "internet", 9, 0), 0);
  {
    std::ofstream fill(rooted("/store/filler"));
    fill << std::string(64 * 1024, 'x');
  }
  const int rc = open_3g_connection(h);
  close_varstore(h);
  EXPECT_EQ(rc, -1);
  EXPECT_TRUE(fakes_->logged("did not take key 0x801e0a00"));
  bool at_err = false;
  for (const LogEntry &e : fakes_->logs)
    at_err = at_err || (e.priority & LOG_PRIMASK) == LOG_ERR;
  EXPECT_TRUE(at_err);
  EXPECT_EQ(get_int(KEY_3G_STATE), std::nullopt);
  EXPECT_EQ(get_int(KEY_3G_INIT_DONE), std::nullopt);

  std::vector<std::string> argv = tool_command(L3G_3GCTL);
  argv.push_back("open");
  const ProcessResult r = run_process(argv, {"LIB3G_ROOT=" + fakes_->root()});
  EXPECT_EQ(r.exit_code, 5) << r.err;
  EXPECT_NE(r.err.find("configuration store in " + rooted("/store")),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;

  const ProcessResult apn =
      run_process(tool_command(L3G_AUTO_APN), {"LIB3G_ROOT=" + fakes_->root()});
  EXPECT_EQ(apn.exit_code, 1) << apn.err;
  EXPECT_NE(apn.err.find("the store did not take the APN's keys"),
            std::string::npos)
      << apn.err;
  umount2(rooted("/store").c_str(), MNT_DETACH);
}

// ---- Inputs the tools refuse ----

// A command longer than the exchange sends whole is refused before any
// port is touched: exit 2, the limit in the message.
TEST_F(SecurityTest, LongCommandIsRefused) {
  const std::string command = "AT+" + std::string(5000, 'A');
  for (const char *tool : {L3G_3GCTL, L3G_SEND_ATCMD}) {
    std::vector<std::string> argv = tool_command(tool);
    if (std::string(tool) == L3G_3GCTL) argv.push_back("at");
    argv.push_back("/dev/modem2");
    argv.push_back(command);
    const ProcessResult r = run_process(argv, {"LIB3G_ROOT=" + fakes_->root()});
    EXPECT_EQ(r.exit_code, 2) << tool << ": " << r.err;
    EXPECT_NE(r.err.find("512"), std::string::npos) << tool << ": " << r.err;
  }
  EXPECT_EQ(kind(lib3g::kLockFile), '-');
}

class PtySecurityTest : public SecurityTest {
 protected:
  void SetUp() override {
    SecurityTest::SetUp();
    if (IsSkipped()) return;
    pty_ = plug_pty_modem(*fakes_, {"/dev/modem2"});
    ASSERT_NE(pty_, nullptr);
  }
  void TearDown() override {
    pty_.reset();
    SecurityTest::TearDown();
  }
  ProcessResult ctl(const std::vector<std::string> &args) {
    std::vector<std::string> argv = tool_command(L3G_3GCTL);
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, {"LIB3G_ROOT=" + fakes_->root()});
  }
  std::unique_ptr<PtyModem> pty_;
};

// Bytes from the modem that are not UTF-8 come out of --json escaped, as
// the replacement character; well-formed UTF-8 passes as it is.
TEST_F(PtySecurityTest, JsonEscapesBytesThatAreNotUtf8) {
  pty_->on("ATI\r", "\r\nModel: E\xff\xc3\r\nName: caf\xc3\xa9\r\n\r\nOK\r\n");
  const ProcessResult r =
      ctl({"--json", "at", "/dev/modem2", "ATI", "--wait", "0.1"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("\"Model: E\\ufffd\\ufffd\""), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"Name: caf\xc3\xa9\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\xff'), std::string::npos);
}

// A lock held by another live program: 3gctl at says so (exit 1), as its
// help promises, not "no answer".
TEST_F(PtySecurityTest, BusyLockIsReportedAsSuch) {
  ASSERT_EQ(atcmd_lock(), 0);  // this process holds it, as another program
  const ProcessResult r = ctl({"at", "/dev/modem2", "ATI", "--wait", "0.1"});
  EXPECT_EQ(atcmd_unlock(), 0);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("busy"), std::string::npos) << r.err;
  EXPECT_EQ(pty_->command_texts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace l3gtest
