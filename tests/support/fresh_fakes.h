// Helpers for tables of cases run against the fakes: a store that cannot be
// opened, a fixture that starts over with fresh fakes, and the recorded
// events split into what the modem, shell and clock saw and the log lines.
#ifndef LIB3G_TESTS_SUPPORT_FRESH_FAKES_H
#define LIB3G_TESTS_SUPPORT_FRESH_FAKES_H

#include <stdlib.h>

#include <string>
#include <vector>

#include "fakes.h"

namespace l3gtest {

// Points the store at a plain file for its lifetime, so that every
// open_varstore of the library fails.
class BrokenStore {
 public:
  explicit BrokenStore(const std::string &root) {
    const char *old = getenv("VARSTORE_DIR");
    saved_ = old ? old : "";
    const std::string file = root + "/tmp/not-a-store";
    if (FILE *f = fopen(file.c_str(), "w")) fclose(f);
    setenv("VARSTORE_DIR", file.c_str(), 1);
  }
  ~BrokenStore() { setenv("VARSTORE_DIR", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

// LibTest with a way to start over with fresh fakes (a clean modem script,
// shell record, clock and log) inside one test, for tables of cases.
class FreshFakesTest : public LibTest {
 protected:
  void fresh_fakes() {
    const std::string root = fakes_->root();
    fakes_.reset();
    fakes_ = std::make_unique<Fakes>(root);
  }
};

// The events without the log lines: what the modem, the shell and the
// clock saw, in order.
inline std::vector<std::string> actions(const Fakes &fakes) {
  std::vector<std::string> out;
  for (const std::string &e : fakes.events)
    if (e.rfind("LOG ", 0) != 0) out.push_back(e);
  return out;
}

// The log lines in order.
inline std::vector<std::string> log_lines(const Fakes &fakes) {
  std::vector<std::string> out;
  for (const LogEntry &l : fakes.logs) out.push_back(l.line);
  return out;
}

}  // namespace l3gtest

#endif  // LIB3G_TESTS_SUPPORT_FRESH_FAKES_H
