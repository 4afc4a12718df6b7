// The platform seam: the file-system root and where it goes in paths and in
// the library's fixed shell commands.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <string>

#include "core/files.h"
#include "core/platform.h"
#include "case_names.h"
#include "fakes.h"
#include "lib_3g.h"

namespace l3gtest {
namespace {

std::string read_text(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Root, ProductionRootComesFromTheEnvironment) {
  const lib3g::Platform &system = lib3g::system_platform();
  setenv("LIB3G_ROOT", "/tmp/sandbox-1", 1);
  EXPECT_STREQ(system.root(), "/tmp/sandbox-1");
  unsetenv("LIB3G_ROOT");
  EXPECT_STREQ(system.root(), "");
}

// The real shell runner: the command runs as "sh -c" would run it, its
// exit status comes back, and nothing it prints reaches the caller's
// standard output or error ("ls /var/dev/modem2" is a check, not output).
TEST(Shell, CommandsRunWithTheirOutputSentNowhere) {
  const lib3g::Platform &system = lib3g::system_platform();
  const std::string dir = "/tmp/lib3g-shell-" + std::to_string(getpid());
  ASSERT_EQ(system.shell(("mkdir -p " + dir).c_str()), 0);

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const int saved_out = dup(1), saved_err = dup(2);
  dup2(out[1], 1);
  dup2(out[1], 2);
  const int listed = system.shell(("ls " + dir + "; echo to-err >&2").c_str());
  const int wrote = system.shell(("echo 1 > " + dir + "/roam").c_str());
  const int failed = system.shell("exit 3");
  const int quoted =
      system.shell(("printf '%s' 'a b;c' > " + dir + "/q").c_str());
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  close(out[1]);
  char leaked[64];
  const ssize_t n = read(out[0], leaked, sizeof leaked);
  close(out[0]);

  EXPECT_EQ(n, 0) << "the caller saw: " << std::string(leaked, n > 0 ? n : 0);
  EXPECT_EQ(listed, 0);
  EXPECT_EQ(wrote, 0);
  ASSERT_TRUE(WIFEXITED(failed));
  EXPECT_EQ(WEXITSTATUS(failed), 3);
  EXPECT_EQ(quoted, 0);
  EXPECT_EQ(read_text(dir + "/roam"), "1\n");
  EXPECT_EQ(read_text(dir + "/q"), "a b;c");
  system.shell(("rm -rf " + dir).c_str());
}

// A root that cannot be used fails closed: no fixed path of the router is
// opened and no command runs, rather than falling back to the real system.
TEST(Root, UnusableRootRefusesEveryPathAndCommand) {
  const std::string probe =
      "/tmp/lib3g-bad-root-probe-" + std::to_string(getpid());
  const std::string too_long = "/tmp/" + std::string(156, 'r');
  for (const std::string &bad :
       {std::string("/tmp/a b"), std::string("/tmp/x;rm -rf /"), too_long}) {
    setenv("LIB3G_ROOT", bad.c_str(), 1);
    EXPECT_FALSE(lib3g::RootedPath("/dev/ttyS0").ok()) << bad;
    EXPECT_FALSE(lib3g::RootedPath("/tmp/atcmd_lock").ok()) << bad;
    char out[512];
    EXPECT_FALSE(lib3g::root_command("touch " + probe, out, sizeof out)) << bad;
    EXPECT_EQ(lib3g::run_command(("touch " + probe).c_str()), -1) << bad;
    EXPECT_EQ(access(probe.c_str(), F_OK), -1) << bad;
    // The lock behaves as with a /tmp it cannot write: the call goes on
    // without it, and the real "/tmp/atcmd_lock" is not touched.
    const bool real_lock = access("/tmp/atcmd_lock", F_OK) == 0;
    EXPECT_EQ(atcmd_lock(), 0) << bad;
    EXPECT_EQ(access("/tmp/atcmd_lock", F_OK) == 0, real_lock) << bad;
  }
  setenv("LIB3G_ROOT", ("/tmp/" + std::string(155, 'r')).c_str(), 1);
  EXPECT_TRUE(lib3g::RootedPath("/var/config/3g_voice_register_status").ok());
  unsetenv("LIB3G_ROOT");
}

class FilesTest : public LibTest {};

struct RootCase {
  const char *name;
  const char *command;
  std::string rooted;  // "@" stands for the root
};

void PrintTo(const RootCase &c, std::ostream *os) { *os << c.name; }

class RootCommandTest : public LibTest,
                        public ::testing::WithParamInterface<RootCase> {};

TEST_P(RootCommandTest, RootGoesBeforeRouterPathsOnly) {
  const RootCase &c = GetParam();
  char out[512];
  ASSERT_TRUE(lib3g::root_command(c.command, out, sizeof out));
  std::string expected = c.rooted;
  for (size_t at; (at = expected.find('@')) != std::string::npos;)
    expected.replace(at, 1, fakes_->root());
  EXPECT_EQ(out, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RootCommandTest,
    ::testing::Values(
        RootCase{"no path", "rmmod option", "rmmod option"},
        RootCase{"two paths", "/bin/awk '{print $2}' /proc/ipw > /tmp/abc",
                 "/bin/awk '{print $2}' @/proc/ipw > @/tmp/abc"},
        RootCase{"after a semicolon", "cat /var/run/3g_ifname;ls /dev/modem",
                 "cat @/var/run/3g_ifname;ls @/dev/modem"},
        // Not a path of its own: a directory name inside a word stays.
        RootCase{"no router path", "hotplug unload &", "hotplug unload &"},
        RootCase{"inside a word", "x/var/config", "x/var/config"}),
    l3gtest::CaseName());

TEST_F(FilesTest, RootedCommandTooLongForItsBufferIsRefused) {
  char small[16];
  EXPECT_FALSE(
      lib3g::root_command("echo 1 > /var/config/is_wm", small, sizeof small));
}

TEST_F(FilesTest, FilesGoThroughTheRoot) {
  write_file("/var/usbserial", "12d1:1001\n");
  std::FILE *f = lib3g::open_file("/var/usbserial", "r");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(lib3g::regular_file_exists("/var/usbserial"));
  EXPECT_EQ(lib3g::remove_file("/var/usbserial"), 0);
  EXPECT_FALSE(exists("/var/usbserial"));
  EXPECT_EQ(lib3g::remove_file("/var/usbserial"), -1);
  // A path that does not fit is never opened.
  const std::string huge = "/var/" + std::string(5000, 'x');
  EXPECT_FALSE(lib3g::RootedPath(huge.c_str()).ok());
  EXPECT_EQ(lib3g::open_file(huge.c_str(), "r"), nullptr);
}

}  // namespace
}  // namespace l3gtest
