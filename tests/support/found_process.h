// Runs one of the project's commands (varstore, 3gctl) as a child process
// and collects what it printed, for tests of the command-line tools.
#ifndef LIB3G_TESTS_SUPPORT_FOUND_PROCESS_H
#define LIB3G_TESTS_SUPPORT_FOUND_PROCESS_H

#include <string>
#include <vector>

namespace l3gtest {

struct ProcessResult {
  int exit_code = -1;  // -1: did not run or ended by a signal
  std::string out;
  std::string err;
  long long ms = 0;  // wall-clock run time
};

// The command line that runs one of the project's programs: in a cross
// build, behind the emulator the test programs themselves run under.
std::vector<std::string> tool_command(const std::string &program);

// argv[0] is the program (looked up in PATH when it has no '/'). `env` entries ("NAME=value") replace or
// add to this process's environment. Safe with other threads running.
ProcessResult run_process(const std::vector<std::string> &argv,
                          const std::vector<std::string> &env = {});

}  // namespace l3gtest

#endif  // LIB3G_TESTS_SUPPORT_FOUND_PROCESS_H
