// The link keeper's decisions as tables: what pppd's and chat's exit
// statuses and the modem's last words say, and the ladder on a virtual
// clock (seconds; nothing sleeps).
#include "keeper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using keeper::Act;
using keeper::Cause;
using keeper::Step;

struct Classified {
  int pppd, chat;
  const char *words;
  bool port, stopping;
  const char *reason;
};

TEST(LinkKeeper, ClassifiesWhyTheAttemptEnded) {
  const Classified cases[] = {
      // chat's ABORT answers: 4 BUSY, 5 NO CARRIER, ..., 8 ERROR; 3 timeout.
      {8, 5, "NO CARRIER", true, false, "no-carrier"},
      {8, 4, "BUSY", true, false, "dial-busy"},
      {8, 8, "ERROR", true, false, "dial-error"},
      {8, 8, "+CME ERROR: 30", true, false, "dial-no-network"},
      {8, 8, "+CME ERROR: 33", true, false, "dial-not-allowed"},
      {8, 8, "+CME ERROR: 3", true, false, "dial-error"},
      {8, 8, "+CME ERROR: 11", true, false, "sim-waits"},
      {8, 3, "", true, false, "dial-timeout"},
      {8, -1, "", true, false, "dial-error"},
      {8, 6, "NO DIALTONE", true, false, "dial-error"},
      // pppd's own statuses.
      {15, 0, "", true, false, "lcp-timeout"},
      {16, 0, "", true, false, "hangup"},
      {7, -1, "", true, false, "port-gone"},
      {0, 0, "", true, false, "ended"},
      {5, 0, "", true, false, "ended"},
      {10, 0, "", true, false, "ppp-failed"},
      {-1, 0, "", true, false, "ppp-failed"},
      {2, -1, "", true, false, "ppp-setup"},
      {4, -1, "", true, false, "ppp-setup"},
      // The port gone outweighs what pppd says of it; a stop outweighs all.
      {16, 0, "", false, false, "port-gone"},
      {5, 0, "", true, true, "stopped"},
      {16, 0, "", false, true, "stopped"},
  };
  for (const Classified &c : cases) {
    keeper::Ending e;
    e.pppd_status = c.pppd;
    e.chat_status = c.chat;
    e.last_words = c.words;
    e.port_present = c.port;
    e.stopping = c.stopping;
    EXPECT_STREQ(keeper::cause_name(keeper::classify(e)), c.reason)
        << "pppd " << c.pppd << " chat " << c.chat << " " << c.words;
  }
}

TEST(LinkKeeper, GivesUpOnlyWhereRetryingCannotHelp) {
  const Cause final_causes[] = {Cause::kPin,        Cause::kPuk,
                                Cause::kNoSim,      Cause::kOperatorLock,
                                Cause::kApnRefused, Cause::kPppSetup};
  for (Cause c : final_causes) {
    keeper::History h;
    const keeper::Decision d = keeper::decide(h, {}, c, 0, 100);
    EXPECT_EQ(d.act, Act::kGiveUp) << keeper::cause_name(c);
    EXPECT_EQ(d.reason, c);
    EXPECT_EQ(d.step, Step::kNone);
  }
  const Cause retried[] = {Cause::kNoCarrier,     Cause::kDialError,
                           Cause::kDialNoNetwork, Cause::kDialNotAllowed,
                           Cause::kDialTimeout,   Cause::kLcpTimeout,
                           Cause::kHangup,        Cause::kPortGone,
                           Cause::kPppFailed,     Cause::kEnded,
                           Cause::kSimWaits};
  for (Cause c : retried) {
    keeper::History h;
    EXPECT_EQ(keeper::decide(h, {}, c, 0, 100).act, Act::kDial)
        << keeper::cause_name(c);
  }
  keeper::History h;
  EXPECT_EQ(keeper::decide(h, {}, Cause::kStopped, 0, 100).act, Act::kStop);
  keeper::Settings once;
  once.keep = 0;
  const keeper::Decision d = keeper::decide(h, once, Cause::kHangup, 0, 100);
  EXPECT_EQ(d.act, Act::kStop);
  EXPECT_EQ(d.reason, Cause::kHangup);
}

// One failed attempt after another, each one `dial` seconds after the
// last decision's pause: the steps and pauses the keeper chooses.
struct Turn {
  Step step;
  int pause;
};

std::vector<Turn> climb(keeper::Settings s, Cause cause, int turns,
                        int dial_seconds, int64_t *clock) {
  keeper::History h;
  std::vector<Turn> out;
  for (int i = 0; i < turns; ++i) {
    const keeper::Decision d = keeper::decide(h, s, cause, 0, *clock);
    out.push_back({d.step, d.pause});
    *clock += d.pause + dial_seconds;
  }
  return out;
}

std::string text(const std::vector<Turn> &turns) {
  std::string out;
  for (const Turn &t : turns)
    out += std::string(keeper::step_name(t.step)) + "/" +
           std::to_string(t.pause) + " ";
  return out;
}

TEST(LinkKeeper, ClimbsTheLadderWithGrowingCappedPauses) {
  int64_t clock = 1000;
  // Defaults: 5 s doubling to 40 s; after the first dial and three failed
  // redials one step per failed dial, each followed by a dial 5 s later;
  // from the top, three redials again, and only the steps whose gap has
  // passed (the radio's 120 s; not the reset's 600 s).
  EXPECT_EQ(text(climb({}, Cause::kNoCarrier, 12, 10, &clock)),
            "none/5 none/10 none/20 radio/5 reset/5 open/5 usb/5 "
            "none/40 none/40 none/40 radio/5 none/40 ");
}

TEST(LinkKeeper, EachStepWaitsForItsGapAndAnOffStepIsSkipped) {
  keeper::Settings s;
  s.redials = 0;
  s.pause_first = 10;
  s.pause_max = 10;
  s.gap[0] = 100;   // radio
  s.gap[1] = -1;    // reset off
  s.gap[2] = -1;    // open off
  s.gap[3] = 1000;  // USB
  int64_t clock = 0;
  // Radio at once, USB next; then only the radio again, once 100 s passed.
  const std::vector<Turn> t = climb(s, Cause::kDialTimeout, 14, 10, &clock);
  EXPECT_EQ(text(t),
            "radio/10 usb/10 none/10 none/10 none/10 radio/10 none/10 none/10 "
            "none/10 none/10 radio/10 none/10 none/10 none/10 ");
}

TEST(LinkKeeper, AStableLinkStartsTheLadderAgainAndAFlappingOneClimbs) {
  keeper::Settings s;
  keeper::History h;
  int64_t now = 0;
  for (int i = 0; i < 3; ++i)
    keeper::decide(h, s, Cause::kNoCarrier, 0, now += 50);
  EXPECT_EQ(keeper::decide(h, s, Cause::kNoCarrier, 0, now += 50).step,
            Step::kRadio);
  // Up for an hour: the next end is a first failure again.
  keeper::Decision d = keeper::decide(h, s, Cause::kHangup, 3600, now += 3600);
  EXPECT_EQ(d.step, Step::kNone);
  EXPECT_EQ(d.pause, 5);
  EXPECT_EQ(h.failures, 1);
  // Up for 10 s, again and again: the pauses grow, the ladder is climbed.
  keeper::History flap;
  std::vector<Step> steps;
  for (int i = 0; i < 6; ++i)
    steps.push_back(
        keeper::decide(flap, s, Cause::kHangup, 10, now += 60).step);
  EXPECT_EQ(steps,
            (std::vector<Step>{Step::kNone, Step::kNone, Step::kNone,
                               Step::kRadio, Step::kReset, Step::kOpen}));
}

TEST(LinkKeeper, APortThatWentTakesTheStepsThatNeedNoPort) {
  keeper::Settings s;
  s.redials = 1;
  int64_t clock = 0;
  EXPECT_EQ(text(climb(s, Cause::kPortGone, 5, 1, &clock)),
            "none/5 open/5 usb/5 none/40 none/40 ");
}

TEST(LinkKeeper, ASimThatWaitsForItsPinAgainGetsANewOpenAtOnce) {
  keeper::History h;
  keeper::Decision d = keeper::decide(h, {}, Cause::kSimWaits, 0, 10);
  EXPECT_EQ(d.step, Step::kOpen);
  EXPECT_EQ(d.act, Act::kDial);
  // Within the open's gap no second open: a redial after a pause.
  d = keeper::decide(h, {}, Cause::kSimWaits, 0, 20);
  EXPECT_EQ(d.step, Step::kNone);
  EXPECT_EQ(d.pause, 10);
}

TEST(LinkKeeper, SettingsFromTheStoreAreBounded) {
  keeper::Settings s;
  s.keep = 7;
  s.pause_first = -5;
  s.pause_max = 0;
  s.redials = 100000;
  s.gap[0] = -30;
  s.gap[1] = 1 << 30;
  s.echo_interval = 0;
  s.echo_failure = 1000;
  const keeper::Settings b = keeper::bounded(s);
  EXPECT_EQ(b.keep, 1);
  EXPECT_EQ(b.pause_first, 1);
  EXPECT_EQ(b.pause_max, 1);
  EXPECT_EQ(b.redials, 100);
  EXPECT_EQ(b.gap[0], -1);
  EXPECT_EQ(b.gap[1], 7 * 86400);
  EXPECT_EQ(b.echo_interval, 1);
  EXPECT_EQ(b.echo_failure, 100);
  // A huge pause setting never overflows the doubling.
  keeper::Settings big;
  big.pause_first = 86400;
  big.pause_max = 86400;
  keeper::History h;
  for (int i = 0; i < 100; ++i) keeper::decide(h, big, Cause::kHangup, 0, i);
  EXPECT_EQ(keeper::decide(h, big, Cause::kHangup, 0, 200).pause, 86400);
}

}  // namespace
