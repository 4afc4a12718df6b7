// Fixture of the signal, operator and IMSI query tests: an attached modem
// as the hot-plug handler and the firmware leave it, and the exchanges as
// "PORT COMMAND SECONDS,MICROSECONDS" for asserting ports and waits.
#ifndef LIB3G_TESTS_SUPPORT_STATUS_QUERY_FIXTURE_H
#define LIB3G_TESTS_SUPPORT_STATUS_QUERY_FIXTURE_H

#include <string>
#include <vector>

#include "fakes.h"

namespace l3gtest {

class StatusQueryTest : public LibTest {
 protected:
  // Every exchange so far, with its wait.
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    for (const Exchange &e : fakes_->modem.exchanges())
      out.push_back(e.port + " " + show(e.command) + " " +
                    std::to_string(e.wait_seconds) + "," +
                    std::to_string(e.wait_microseconds));
    return out;
  }

  // Forgets the exchanges, shell commands and logs of the previous case
  // of a table, keeping files and store.
  void next_case() {
    modem().clear_rules();
    fakes_->modem = FakeModem();
    fakes_->shell_commands.clear();
    fakes_->logs.clear();
    fakes_->events.clear();
    fakes_->sleeps_us.clear();
  }
};

}  // namespace l3gtest

#endif  // LIB3G_TESTS_SUPPORT_STATUS_QUERY_FIXTURE_H
