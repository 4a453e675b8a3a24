#include "server/sign_in_gate.h"

#include <gtest/gtest.h>

namespace kivo::server {
namespace {

using Verdict = SignInGate::Verdict;

SignInGate::Limits limits() {
  SignInGate::Limits limits;
  limits.checksAtOnce = 2;
  limits.freeFailures = 3;
  limits.firstWait = 1000;
  limits.longestWait = 4000;
  limits.forgetAfter = 60'000;
  return limits;
}

TEST(SignInGate, OnlySoManyChecksRunAtOnce) {
  SignInGate gate(limits());
  EXPECT_EQ(gate.admit("a", 0).verdict, Verdict::kAdmitted);
  EXPECT_EQ(gate.admit("b", 0).verdict, Verdict::kAdmitted);
  EXPECT_EQ(gate.admit("c", 0).verdict, Verdict::kBusy);
  gate.finished("a", true, 0);
  EXPECT_EQ(gate.admit("c", 0).verdict, Verdict::kAdmitted);
}

TEST(SignInGate, RepeatedFailuresWaitLongerEachTimeUpToTheLongestWait) {
  SignInGate gate(limits());
  SignInGate::Milliseconds now = 0;
  auto fail = [&](const std::string& address) {
    ASSERT_EQ(gate.admit(address, now).verdict, Verdict::kAdmitted) << now;
    gate.finished(address, false, now);
  };
  for (int i = 0; i < 3; ++i) {
    fail("a");
  }
  // Each step: the wait after one more failure.
  for (SignInGate::Milliseconds wait : {1000, 2000, 4000, 4000}) {
    auto admission = gate.admit("a", now);
    EXPECT_EQ(admission.verdict, Verdict::kWait);
    EXPECT_EQ(admission.retryAfter, wait);
    EXPECT_EQ(gate.admit("b", now).verdict, Verdict::kAdmitted) << "other addresses go on";
    gate.finished("b", true, now);
    now += wait;
    fail("a");
  }
  now += 4000;
  ASSERT_EQ(gate.admit("a", now).verdict, Verdict::kAdmitted);
  gate.finished("a", true, now);
  fail("a");
  EXPECT_EQ(gate.admit("a", now).verdict, Verdict::kAdmitted) << "a success starts afresh";
  gate.finished("a", true, now);
}

TEST(SignInGate, OldFailuresAreForgotten) {
  SignInGate gate(limits());
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(gate.admit("a", 0).verdict, Verdict::kAdmitted);
    gate.finished("a", false, 0);
  }
  EXPECT_EQ(gate.admit("a", 500).verdict, Verdict::kWait);
  ASSERT_EQ(gate.admit("a", 60'001).verdict, Verdict::kAdmitted);
  gate.finished("a", false, 60'001);
  EXPECT_EQ(gate.admit("a", 60'001).verdict, Verdict::kAdmitted) << "one failure, no wait";
}

}  // namespace
}  // namespace kivo::server
