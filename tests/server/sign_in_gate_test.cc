/*
 * Checks how SignInGate admits, delays or turns away sign-ins, on a clock that the tests pass in
 * as milliseconds, so no test has to sleep. An admitted sign-in holds one of a few places until
 * finished is called for the same peer and name, and that call also records the outcome by which
 * later admissions are judged. Waits grow either from the failures of a name at one peer or from
 * the failures of that name across many peers.
 */
#include "server/sign_in_gate.h"

#include <gtest/gtest.h>

namespace kivo::server {
namespace {

using Verdict = SignInGate::Verdict;

// Small numbers, so that a few calls reach a limit: the third failure of a name from one peer
// brings a wait of 1000 ms, doubling up to 4000. At 100, freeNameFailures stays out of reach
// unless a test lowers it.
SignInGate::Limits limits() {
  SignInGate::Limits limits;
  limits.checksAtOnce = 3;
  limits.freeFailures = 3;
  limits.freeNameFailures = 100;
  limits.firstWait = 1000;
  limits.longestWait = 4000;
  limits.forgetAfter = 60'000;
  return limits;
}

// One sign-in of `name` from `peer` that must be admitted, then its outcome.
void attempt(SignInGate& gate, const std::string& peer, const std::string& name, bool succeeds,
             SignInGate::Milliseconds now) {
  // ASSERT returns from this helper only, so after a refusal finished is not called, but the
  // calling test goes on.
  ASSERT_EQ(gate.admit(peer, name, now).verdict, Verdict::kAdmitted) << peer << " " << name;
  gate.finished(peer, name, succeeds, now);
}

TEST(SignInGate, OnlySoManyChecksRunAtOnce) {
  SignInGate gate(limits());
  EXPECT_EQ(gate.admit("a", "admin", 0).verdict, Verdict::kAdmitted);
  EXPECT_EQ(gate.admit("b", "admin", 0).verdict, Verdict::kAdmitted);
  EXPECT_EQ(gate.admit("c", "admin", 0).verdict, Verdict::kAdmitted);
  EXPECT_EQ(gate.admit("d", "admin", 0).verdict, Verdict::kBusy);
  gate.finished("a", "admin", true, 0);
  EXPECT_EQ(gate.admit("d", "admin", 0).verdict, Verdict::kAdmitted);
}

TEST(SignInGate, TheLastPlaceIsKeptForPeersWithoutRecentFailures) {
  SignInGate gate(limits());
  attempt(gate, "guesser", "admin", false, 0);
  ASSERT_EQ(gate.admit("guesser", "other", 0).verdict, Verdict::kAdmitted);
  ASSERT_EQ(gate.admit("guesser", "third", 0).verdict, Verdict::kAdmitted);
  // Two open sign-ins leave one of the three places free; the earlier failure keeps this peer out
  // of it.
  EXPECT_EQ(gate.admit("guesser", "fourth", 0).verdict, Verdict::kBusy);
  EXPECT_EQ(gate.admit("colleague", "admin", 0).verdict, Verdict::kAdmitted);
  EXPECT_EQ(gate.admit("another", "admin", 0).verdict, Verdict::kBusy) << "all places taken";
}

TEST(SignInGate, RepeatedFailuresOfANameFromAPeerWaitLongerEachTimeUpToTheLongestWait) {
  SignInGate gate(limits());
  SignInGate::Milliseconds now = 0;
  for (int i = 0; i < 3; ++i) {
    attempt(gate, "a", "admin", false, now);
  }
  // Each step: the wait after one more failure.
  for (SignInGate::Milliseconds wait : {1000, 2000, 4000, 4000}) {
    // A refused admission holds no place and needs no finished call; otherwise these rounds would
    // use up all three places.
    auto admission = gate.admit("a", "admin", now);
    EXPECT_EQ(admission.verdict, Verdict::kWait);
    EXPECT_EQ(admission.retryAfter, wait);
    attempt(gate, "b", "admin", true, now);      // other peers go on
    attempt(gate, "a", "colleague", true, now);  // and other names from the same peer
    now += wait;
    // Fails at the moment the wait ends: the fourth failure brings 2000, the fifth 4000, and the
    // sixth stays at 4000 instead of 8000.
    attempt(gate, "a", "admin", false, now);
  }
  now += 4000;
  attempt(gate, "a", "admin", true, now);
  attempt(gate, "a", "admin", false, now);
  EXPECT_EQ(gate.admit("a", "admin", now).verdict, Verdict::kAdmitted) << "a success starts afresh";
  gate.finished("a", "admin", true, now);
}

TEST(SignInGate, ANameFailingFromManyPeersWaitsAtEachPeerThatFailedForIt) {
  auto fewPerName = limits();
  fewPerName.freeNameFailures = 4;
  SignInGate gate(fewPerName);
  for (int peer = 0; peer < 4; ++peer) {
    attempt(gate, "2001:db8:" + std::to_string(peer) + "::/64", "admin", false, 0);
  }
  auto admission = gate.admit("2001:db8:0::/64", "admin", 0);
  EXPECT_EQ(admission.verdict, Verdict::kWait) << "one failure of its own, but the name's many";
  EXPECT_EQ(admission.retryAfter, 1000);
  attempt(gate, "administrator", "admin", true, 0);  // no failure of its own
  attempt(gate, "typo", "admin", false, 0);
  auto typo = gate.admit("typo", "admin", 0);
  // One failure is below the peer's own limit, so this wait shows that the administrator's success
  // did not clear the name's count.
  ASSERT_EQ(typo.verdict, Verdict::kWait);
  auto later = typo.retryAfter;
  attempt(gate, "typo", "admin", true, later);
  attempt(gate, "another", "admin", false, later);
  EXPECT_EQ(gate.admit("another", "admin", later).verdict, Verdict::kWait) << "the name waits";
  // The success forgot the typo's failure.
  attempt(gate, "typo", "admin", true, later);
}

TEST(SignInGate, TheNameWaitOfFailuresSharedWithOtherServersHoldsLikeItsOwn) {
  auto shared = limits();
  shared.freeNameFailures = 4;
  SignInGate gate(shared);
  struct Case {
    int failures;
    SignInGate::Milliseconds msAgo;
    SignInGate::Milliseconds wait;
  };
  // With a limit of 4 the wait is 1000 doubled for each failure past the fourth, capped at 4000,
  // less msAgo and not below 0: four failures 400 ms ago leave 600.
  const Case cases[] = {
      {3, 0, 0},    {4, 0, 1000}, {4, 400, 600}, {5, 0, 2000},  {6, 0, 4000},
      {9, 0, 4000}, {9, 3999, 1}, {9, 4000, 0},  {40, 0, 4000}, {9, 60'001, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gate.nameWait(c.failures, c.msAgo), c.wait) << c.failures << " " << c.msAgo;
  }
  // Held only where the peer failed for the name itself.
  attempt(gate, "guesser", "admin", false, 0);
  // The wait handed in counts from this call, so retryAfter is the full 1000 at time 10.
  auto held = gate.admit("guesser", "admin", 10, gate.nameWait(4, 0));
  EXPECT_EQ(held.verdict, Verdict::kWait);
  EXPECT_EQ(held.retryAfter, 1000);
  EXPECT_EQ(gate.admit("colleague", "admin", 10, gate.nameWait(4, 0)).verdict, Verdict::kAdmitted);
}

TEST(SignInGate, OldFailuresAreForgotten) {
  SignInGate gate(limits());
  for (int i = 0; i < 3; ++i) {
    attempt(gate, "a", "admin", false, 0);
  }
  EXPECT_EQ(gate.admit("a", "admin", 500).verdict, Verdict::kWait);
  // Had the three old failures still counted, this fourth one would bring a wait.
  attempt(gate, "a", "admin", false, 60'001);
  EXPECT_EQ(gate.admit("a", "admin", 60'001).verdict, Verdict::kAdmitted) << "one failure, no wait";
}

}  // namespace
}  // namespace kivo::server
