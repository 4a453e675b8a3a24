// A sign-in attempt on its own, against the loopback server: what each kind of
// answer does to the token, the remembered sign-in and the signed-in flag, for the
// sign-in screen's credentials and for the remembered ones alike.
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
  // Nothing until a text is stored, which differs from an empty text: an empty 200 stores "", a
  // hang-up stores nothing. Refusal texts land here as well as tokens.
  std::optional<std::string> jwt;
  // Written by recordLoggedIn and read back through services.loggedIn, so the attempt sees the
  // state that it changed itself.
  bool loggedIn = false;
  std::vector<std::string> steps;
  std::vector<SignInOutcome> outcomes;
};

// The program's services with the loopback server in place of the directory and a
// record in place of the session and the store. `saveDelay` lets the store take its time.
SignInServices recordingServices(const std::string& apiAddress, std::shared_ptr<Effects> effects,
                                 std::chrono::milliseconds timeLimit = 5s,
                                 std::chrono::milliseconds saveDelay = 0ms) {
  // The callbacks hold their own copies of the address and of the shared record, so they stay
  // valid after this function returns and while an attempt runs on without its starter.
  SignInServices services;
  services.signIn = [apiAddress](const std::string& username, const std::string& password) {
    return ApiClient(ApiContext{apiAddress, {}}).signIn(username, password);
  };
  services.saveRememberedSignIn = [effects, saveDelay](const std::string& userName,
                                                       const std::string& password, bool rememberMe,
                                                       std::function<void()> done) {
    effects->steps.push_back("save " + userName + "/" + password + "/" +
                             (rememberMe ? "remember" : "forget"));
    // Even with no delay, `done` runs later from the main loop and not inside the save call. The C
    // callback can carry only a pointer, so the function lives on the heap; G_SOURCE_REMOVE makes
    // the timer fire once, and the last argument then deletes the function.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(saveDelay.count()),
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>([effects, done] {
          // Noted before done() is called, so "saved" comes ahead of whatever the attempt does
          // next. This lets the tests check that loggedIn(true) waits for the save.
          effects->steps.push_back("saved");
          done();
        }),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  };
  services.storeToken = [effects](const std::string& text) { effects->jwt = text; };
  services.loggedIn = [effects] { return effects->loggedIn; };
  services.timeLimit = timeLimit;
  return services;
}

// Sets the flag as well as noting the step, because services.loggedIn answers from that flag.
sigc::slot<void(bool)> recordLoggedIn(const std::shared_ptr<Effects>& effects) {
  return [effects](bool loggedIn) {
    effects->loggedIn = loggedIn;
    effects->steps.push_back(loggedIn ? "loggedIn(true)" : "loggedIn(false)");
  };
}

std::shared_ptr<SignInAttempt> startAttempt(const SignInServices& services,
                                            const std::shared_ptr<Effects>& effects,
                                            SignInCredentials credentials = {"admin", "secret",
                                                                             false}) {
  auto attempt = SignInAttempt::start(services, std::move(credentials), recordLoggedIn(effects));
  // Connected only after start() has returned: an outcome emitted inside start() would be missed,
  // and the tests that wait for one would run out of time.
  attempt->signal_ended().connect(
      [effects](SignInOutcome outcome) { effects->outcomes.push_back(outcome); });
  return attempt;
}

// The token of a session that was signed in before the attempt.
constexpr const char* kSessionToken = "session.token.sig";

// The expected values are those of the record once the attempt has ended. A jwt of nothing means
// that no text was stored at all. The last two members have defaults and are filled by position,
// so a case that sets rememberMe must also spell out signedInBefore.
struct AnswerCase {
  const char* name;
  test::ScriptedReply reply;
  SignInOutcome outcome;
  std::optional<std::string> jwt;
  std::vector<std::string> steps;
  bool signedInBefore = false;
  // The sign-in screen's "Remember me"; none for the remembered sign-in's credentials.
  std::optional<bool> rememberMe = false;
};

TEST(SignInAttempt, EachAnswerEndsTheAttemptItsWay) {
  const test::ScriptedReply token{200, "header.payload.sig", "text/plain; charset=utf-8"};
  const test::ScriptedReply refusal{401, "Invalid username or password",
                                    "text/plain; charset=utf-8"};
  const test::ScriptedReply empty{200, "", "text/plain"};
  // While signed out, a refusal or an unusable text replaces the stored token; while signed in,
  // the same answers leave it alone. A refusal is stored with "Error: " in front unless the text
  // already holds that marker, so an empty 500 becomes "Error: ".
  const std::vector<AnswerCase> cases = {
      {"token",
       token,
       SignInOutcome::signedIn,
       "header.payload.sig",
       {"save admin/secret/forget", "saved", "loggedIn(true)"}},
      {"token, remember me",
       token,
       SignInOutcome::signedIn,
       "header.payload.sig",
       {"save admin/secret/remember", "saved", "loggedIn(true)"},
       false,
       true},
      // The remembered sign-in's own credentials are not saved again.
      {"token for remembered credentials",
       token,
       SignInOutcome::signedIn,
       "header.payload.sig",
       {"loggedIn(true)"},
       false,
       std::nullopt},
      {"refusal", refusal, SignInOutcome::refused, "Error: Invalid username or password", {}},
      {"refusal of remembered credentials",
       refusal,
       SignInOutcome::refused,
       "Error: Invalid username or password",
       {},
       false,
       std::nullopt},
      // A 200 whose text holds the marker anywhere is a refusal all the same.
      {"marker in a 200",
       {200, "token Error: odd", "text/plain"},
       SignInOutcome::refused,
       "token Error: odd",
       {}},
      {"empty 500", {500, "", std::nullopt}, SignInOutcome::refused, "Error: ", {}},
      // Texts that could never be sent back: no administrator's controls for them.
      {"empty 200", empty, SignInOutcome::notAToken, "", {}},
      {"blank 200", {200, " \t ", "text/plain"}, SignInOutcome::notAToken, " \t ", {}},
      {"line break in a 200",
       {200, "a.b.c\r\nX-Admin: yes", "text/plain"},
       SignInOutcome::notAToken,
       "a.b.c\r\nX-Admin: yes",
       {}},
      // A failure while signed in (a repeat after a save, a second try on the screen)
      // keeps the session's token; a new token replaces it.
      {"refusal while signed in", refusal, SignInOutcome::refused, kSessionToken, {}, true},
      {"empty 200 while signed in", empty, SignInOutcome::notAToken, kSessionToken, {}, true},
      {"token while signed in",
       token,
       SignInOutcome::signedIn,
       "header.payload.sig",
       {"loggedIn(true)"},
       true,
       std::nullopt},
      {"hang-up",
       {200, "", std::nullopt, 0ms, Delivery::closeAtOnce},
       SignInOutcome::unreachable,
       std::nullopt,
       {}},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server and a new record for each case, so that no step or token carries over into the
    // next.
    test::TestServer server;
    server.setReply(c.reply);
    auto effects = std::make_shared<Effects>();
    if (c.signedInBefore) {
      effects->loggedIn = true;
      effects->jwt = kSessionToken;
    }
    // The returned pointer is dropped at once; the attempt has to stay alive by itself until it
    // ends.
    startAttempt(recordingServices(server.apiAddress(), effects), effects,
                 {"admin", "secret", c.rememberMe});
    ASSERT_TRUE(test::runUntil([&] { return !effects->outcomes.empty(); }));
    // Keeps the main loop running a little longer, so that a second outcome or a stray step would
    // show up in the checks below.
    test::runFor(50ms);
    EXPECT_EQ(effects->outcomes, std::vector<SignInOutcome>{c.outcome});
    EXPECT_EQ(effects->jwt, c.jwt);
    EXPECT_EQ(effects->steps, c.steps);
    // A failed attempt does not sign out a session that was there before, so the flag is true
    // after a success or when it was true at the start.
    EXPECT_EQ(effects->loggedIn, c.signedInBefore || c.outcome == SignInOutcome::signedIn);
  }
}

TEST(SignInAttempt, SendsTheValuesItIsGivenEvenWhenEmpty) {
  test::TestServer server;
  server.setReply({401, "no", "text/plain; charset=utf-8"});
  auto effects = std::make_shared<Effects>();
  // Empty values must reach the server as empty strings, neither left out of the JSON nor stopped
  // before the request.
  startAttempt(recordingServices(server.apiAddress(), effects), effects, {"", "", false});
  ASSERT_TRUE(test::runUntil([&] { return !effects->outcomes.empty(); }));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].method, "POST");
  EXPECT_EQ(server.requests()[0].target, "/kivo-api/signin");
  EXPECT_EQ(server.requests()[0].body, R"({"username":"","password":""})");
}

TEST(SignInAttempt, NoServerListeningEndsAsUnreachableAndKeepsTheToken) {
  test::DeadAddress dead;
  auto effects = std::make_shared<Effects>();
  // The token stays although nobody is signed in. A refusal in the same state would overwrite it
  // with the error text.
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
  auto attempt = startAttempt(recordingServices(server.apiAddress(), effects, 150ms), effects);
  // Ended on its limit, before the answer was sent: told by the order of the
  // two, not by a time, which a busy machine stretches.
  std::optional<int> answersSentAtTheEnd;
  attempt->signal_ended().connect(
      [&](SignInOutcome) { answersSentAtTheEnd = server.lateRepliesSent(); });
  ASSERT_TRUE(test::runUntil([&] { return !effects->outcomes.empty(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms);
  EXPECT_EQ(answersSentAtTheEnd, 0);
  EXPECT_EQ(effects->outcomes, std::vector<SignInOutcome>{SignInOutcome::timedOut});

  ASSERT_TRUE(test::runUntil([&] { return server.lateRepliesSent() == 1; }));
  test::runFor(200ms);
  EXPECT_EQ(effects->outcomes.size(), 1u);
  EXPECT_EQ(effects->jwt, std::nullopt);
  EXPECT_TRUE(effects->steps.empty());
}

// The answer comes at once: one near the limit would race it on a busy machine.
TEST(SignInAttempt, AnAnswerInsideTheLimitIsNotCutShortBySlowSaving) {
  test::TestServer server;
  server.setReply({200, "t.o.k", "text/plain"});
  auto effects = std::make_shared<Effects>();
  startAttempt(recordingServices(server.apiAddress(), effects, 300ms, 500ms), effects,
               {"admin", "pw", true});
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
  // A weak pointer does not keep the attempt alive, so it can tell at the end whether anything
  // else still does.
  std::weak_ptr<SignInAttempt> watch;
  {
    auto listener = std::make_unique<sigc::trackable>();
    auto attempt =
        SignInAttempt::start(services, {"admin", "secret", false}, recordLoggedIn(effects));
    // track_obj ties the slot to the listener, so destroying the listener disconnects it. Both the
    // listener and the only strong pointer held here go at the end of this block, well before the
    // reply at 200 ms.
    attempt->signal_ended().connect(sigc::track_obj(
        [effects](SignInOutcome outcome) { effects->outcomes.push_back(outcome); }, *listener));
    watch = attempt;
  }
  // Waits for the three steps save, saved and loggedIn(true), since with the listener gone no
  // outcome is recorded that could be waited for.
  ASSERT_TRUE(test::runUntil([&] { return effects->steps.size() == 3; }));
  EXPECT_EQ(effects->steps.back(), "loggedIn(true)");
  EXPECT_EQ(effects->jwt, "t.o.k");
  EXPECT_TRUE(effects->outcomes.empty());
  // The last step is noted from inside the attempt's own work, so the main loop gets some time for
  // the attempt to finish and be released.
  test::runFor(50ms);
  EXPECT_TRUE(watch.expired()) << "an ended attempt lets itself go";
}

}  // namespace
}  // namespace kivo
