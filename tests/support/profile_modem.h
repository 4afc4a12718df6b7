// A 3gsim modem profile (the text of tools/3gsim/profiles/*.profile) played
// by a test's modem: the same rules, state, counting SIM, echo and
// unsolicited reports that 3gsim's scripted modem (tools/3gsim/modem.h)
// answers with, so that a modem scripted once as a profile serves the unit
// fake, the pty modem and 3gsim alike. The test's modems add it as one
// catch-all rule: rules a test adds after it are tried first.
#ifndef LIB3G_TESTS_SUPPORT_PROFILE_MODEM_H
#define LIB3G_TESTS_SUPPORT_PROFILE_MODEM_H

#include <memory>
#include <mutex>
#include <string>

#include "modem.h"
#include "modem_profile.h"

namespace l3gtest {

class ProfileModem {
 public:
  // The profile's modem, or nullptr with the test failed and the profile's
  // "LINE: message" shown.
  static std::shared_ptr<ProfileModem> parse(const std::string &text);
  ProfileModem(const ProfileModem &) = delete;
  ProfileModem &operator=(const ProfileModem &) = delete;

  // The answer to `command` as the modem received it (with its "\r", or
  // the Ctrl-Z of an SMS body) on the router's `port` ("/dev/modem2"; a
  // port the profile does not name is its first) at `baud` (0: the speed
  // the port listens at).
  sim3g::Answer answer(const std::string &port, const std::string &command,
                       int baud);
  // A variable of the modem's state ("sim"), "" when unset.
  std::string state(const std::string &var) const;

 private:
  explicit ProfileModem(sim3g::ModemProfile profile);

  mutable std::mutex mutex_;  // a pty modem answers in its own thread
  const sim3g::ModemProfile profile_;
  sim3g::Modem modem_;  // holds on to profile_
};

}  // namespace l3gtest

#endif  // LIB3G_TESTS_SUPPORT_PROFILE_MODEM_H
