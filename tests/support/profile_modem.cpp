/*
 * Puts a simulator modem, built from profile text, behind a lock so that a test can read its state
 * while another thread asks it for answers. Instances come from parse, which fails the running
 * test on a bad profile.
 */
#include "profile_modem.h"

#include <gtest/gtest.h>

namespace l3gtest {

std::shared_ptr<ProfileModem> ProfileModem::parse(const std::string &text) {
  std::string error;
  std::optional<sim3g::ModemProfile> profile =
      sim3g::parse_modem_profile(text, "test", ".", error);
  if (!profile) {
    ADD_FAILURE() << "modem profile: " << error;
    return nullptr;
  }
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<ProfileModem>(new ProfileModem(std::move(*profile)));
}

// modem_ is built from the member, not the moved-from parameter, which works because profile_ is
// declared before it.
ProfileModem::ProfileModem(sim3g::ModemProfile profile)
    : profile_(std::move(profile)), modem_(profile_) {}

sim3g::Answer ProfileModem::answer(const std::string &port,
                                   const std::string &command, int baud) {
  const sim3g::Port *p = profile_.port_for(port);
  if (p == nullptr) p = &profile_.ports.front();
  // As 3gsim's line hands it on: a command without its "\r", an SMS body
  // with its Ctrl-Z.
  std::string text = command;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  std::lock_guard<std::mutex> lock(mutex_);
  return modem_.command(*p, text, baud > 0 ? baud : p->speed);
}

std::string ProfileModem::state(const std::string &var) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = modem_.state().find(var);
  return it == modem_.state().end() ? "" : it->second;
}

}  // namespace l3gtest
