// A sign-in attempt on its own, against the loopback server: what each kind of
// answer does to the token, the remembered sign-in and the signed-in flag.
#include "app/core/sign_in_attempt.h"

#include <gtest/gtest.h>
#include <sigc++/adaptors/track_obj.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/api/test_server.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using Delivery = test::ScriptedReply::Delivery;

// What an attempt did to the program, in the order it did it.
struct Effects {
  std::optional<std::string> jwt;
  std::vector<std::string> steps;
  std::vector<SignInOutcome> outcomes;
};

// The program's services with the loopback server in place of the directory and a
// record in place of the session and the store. `saveDelay` lets the store take its time.
SignInServices recordingServices(const std::string& apiAddress, std::shared_ptr<Effects> effects,
                                 std::chrono::milliseconds timeLimit = 5s,
                                 std::chrono::milliseconds saveDelay = 0ms) {
  SignInServices services;
  services.signIn = [apiAddress](const std::string& username, const std::string& password) {
    return ApiClient(ApiContext{apiAddress, {}}).signIn(username, password);
  };
  services.saveRememberedSignIn = [effects, saveDelay](const std::string& userName,
                                                       const std::string& password, bool rememberMe,
                                                       std::function<void()> done) {
    effects->steps.push_back("save " + userName + "/" + password + "/" +
                             (rememberMe ? "remember" : "forget"));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(saveDelay.count()),
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>([effects, done] {
          effects->steps.push_back("saved");
          done();
        }),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  };
  services.storeToken = [effects](const std::string& text) { effects->jwt = text; };
  services.timeLimit = timeLimit;
  return services;
}

sigc::slot<void(bool)> recordLoggedIn(const std::shared_ptr<Effects>& effects) {
  return [effects](bool loggedIn) {
    effects->steps.push_back(loggedIn ? "loggedIn(true)" : "loggedIn(false)");
  };
}

std::shared_ptr<SignInAttempt> startAttempt(const SignInServices& services,
                                            const std::shared_ptr<Effects>& effects,
                                            const std::string& username = "admin",
                                            const std::string& password = "secret",
                                            bool rememberMe = false) {
  auto attempt =
      SignInAttempt::start(services, username, password, rememberMe, recordLoggedIn(effects));
  attempt->signal_ended().connect(
      [effects](SignInOutcome outcome) { effects->outcomes.push_back(outcome); });
  return attempt;
}

struct AnswerCase {
  const char* name;
  test::ScriptedReply reply;
  SignInOutcome outcome;
  std::optional<std::string> jwt;
  std::vector<std::string> steps;
};

TEST(SignInAttempt, EachAnswerEndsTheAttemptItsWay) {
  const std::vector<AnswerCase> cases = {
      {"token",
       {200, "header.payload.sig", "text/plain; charset=utf-8"},
       SignInOutcome::signedIn,
       "header.payload.sig",
       {"save admin/secret/forget", "saved", "loggedIn(true)"}},
      {"refusal",
       {401, "Invalid username or password", "text/plain; charset=utf-8"},
       SignInOutcome::refused,
       "Error: Invalid username or password",
       {}},
      // A 200 whose text holds the marker anywhere is a refusal all the same.
      {"marker in a 200",
       {200, "token Error: odd", "text/plain"},
       SignInOutcome::refused,
       "token Error: odd",
       {}},
      {"empty 500", {500, "", std::nullopt}, SignInOutcome::refused, "Error: ", {}},
      {"hang-up",
       {200, "", std::nullopt, 0ms, Delivery::closeAtOnce},
       SignInOutcome::unreachable,
       std::nullopt,
       {}},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestServer server;
    server.setReply(c.reply);
    auto effects = std::make_shared<Effects>();
    startAttempt(recordingServices(server.apiAddress(), effects), effects);
    ASSERT_TRUE(test::runUntil([&] { return !effects->outcomes.empty(); }));
    test::runFor(50ms);
    EXPECT_EQ(effects->outcomes, std::vector<SignInOutcome>{c.outcome});
    EXPECT_EQ(effects->jwt, c.jwt);
    EXPECT_EQ(effects->steps, c.steps);
  }
}

TEST(SignInAttempt, SendsTheValuesItIsGivenEvenWhenEmpty) {
  test::TestServer server;
  server.setReply({401, "no", "text/plain; charset=utf-8"});
  auto effects = std::make_shared<Effects>();
  startAttempt(recordingServices(server.apiAddress(), effects), effects, "", "");
  ASSERT_TRUE(test::runUntil([&] { return !effects->outcomes.empty(); }));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].method, "POST");
  EXPECT_EQ(server.requests()[0].target, "/kivo-api/signin");
  EXPECT_EQ(server.requests()[0].body, R"({"username":"","password":""})");
}

TEST(SignInAttempt, NoServerListeningEndsAsUnreachableAndKeepsTheToken) {
  test::DeadAddress dead;
  auto effects = std::make_shared<Effects>();
  effects->jwt = "earlier";
  startAttempt(recordingServices(dead.apiAddress(), effects), effects);
  ASSERT_TRUE(test::runUntil([&] { return !effects->outcomes.empty(); }));
  EXPECT_EQ(effects->outcomes, std::vector<SignInOutcome>{SignInOutcome::unreachable});
  EXPECT_EQ(effects->jwt, "earlier");
  EXPECT_TRUE(effects->steps.empty());
}

TEST(SignInAttempt, AnAnswerAfterTheTimeLimitChangesNothing) {
  test::TestServer server;
  server.setReply({200, "late.token.sig", "text/plain", 600ms});
  auto effects = std::make_shared<Effects>();
  const auto started = std::chrono::steady_clock::now();
  startAttempt(recordingServices(server.apiAddress(), effects, 150ms), effects);
  ASSERT_TRUE(test::runUntil([&] { return !effects->outcomes.empty(); }));
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 150ms);
  EXPECT_LT(waited, 550ms);
  EXPECT_EQ(effects->outcomes, std::vector<SignInOutcome>{SignInOutcome::timedOut});

  ASSERT_TRUE(test::runUntil([&] { return server.lateRepliesSent() == 1; }));
  test::runFor(200ms);
  EXPECT_EQ(effects->outcomes.size(), 1u);
  EXPECT_EQ(effects->jwt, std::nullopt);
  EXPECT_TRUE(effects->steps.empty());
}

TEST(SignInAttempt, AnAnswerJustInsideTheLimitIsNotCutShortBySlowSaving) {
  test::TestServer server;
  server.setReply({200, "t.o.k", "text/plain", 100ms});
  auto effects = std::make_shared<Effects>();
  startAttempt(recordingServices(server.apiAddress(), effects, 300ms, 500ms), effects, "admin",
               "pw", true);
  ASSERT_TRUE(test::runUntil([&] { return !effects->outcomes.empty(); }));
  EXPECT_EQ(effects->outcomes, std::vector<SignInOutcome>{SignInOutcome::signedIn});
  EXPECT_EQ(effects->steps,
            (std::vector<std::string>{"save admin/pw/remember", "saved", "loggedIn(true)"}));
}

TEST(SignInAttempt, SucceedsWhenNobodyHoldsItOrListens) {
  test::TestServer server;
  server.setReply({200, "t.o.k", "text/plain", 200ms});
  auto effects = std::make_shared<Effects>();
  auto services = recordingServices(server.apiAddress(), effects);
  std::weak_ptr<SignInAttempt> watch;
  {
    auto listener = std::make_unique<sigc::trackable>();
    auto attempt =
        SignInAttempt::start(services, "admin", "secret", false, recordLoggedIn(effects));
    attempt->signal_ended().connect(sigc::track_obj(
        [effects](SignInOutcome outcome) { effects->outcomes.push_back(outcome); }, *listener));
    watch = attempt;
  }
  ASSERT_TRUE(test::runUntil([&] { return effects->steps.size() == 3; }));
  EXPECT_EQ(effects->steps.back(), "loggedIn(true)");
  EXPECT_EQ(effects->jwt, "t.o.k");
  EXPECT_TRUE(effects->outcomes.empty());
  test::runFor(50ms);
  EXPECT_TRUE(watch.expired()) << "an ended attempt lets itself go";
}

}  // namespace
}  // namespace kivo
