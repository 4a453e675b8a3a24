#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/core/api_logic.h"

namespace kivo {

// How one attempt ended, as far as the screen that started it is concerned.
enum class SignInOutcome {
  // The token is stored, the sign-in remembered and updateLoggedIn(true) called.
  signedIn,
  // The server answered with a text holding "Error:"; that text is the new jwt.
  refused,
  // No answer within the time limit; whatever comes later is ignored.
  timedOut,
  // The request failed without any answer (no connection, broken exchange).
  unreachable,
};

// What an attempt uses of the program; tests hand in stand-ins and a short limit.
struct SignInServices {
  std::function<Request<std::string>(const std::string& username, const std::string& password)>
      signIn;
  // Calls `done` once the user name, password and remember choice are kept.
  std::function<void(const std::string& userName, const std::string& password, bool rememberMe,
                     std::function<void()> done)>
      saveRememberedSignIn;
  // Where the text the server answered goes: the session's jwt.
  std::function<void(const std::string& text)> storeToken;
  std::chrono::milliseconds timeLimit = kRequestTimeLimit;
};

// The program's: its server, its remembered sign-in store and its session state.
SignInServices programSignInServices();

// One sign-in attempt. It keeps itself alive until it has run to its end, so a
// sign-in that succeeds after the screen that started it was left still stores the
// token, is remembered and reaches `updateLoggedIn`. Only the ending is reported, on
// signal_ended(); a screen connects a trackable-bound slot to it.
class SignInAttempt : public std::enable_shared_from_this<SignInAttempt> {
 public:
  // `updateLoggedIn` should be bound to its target with sigc tracking, so that an
  // attempt that outlives the home screen does not call into a destroyed one.
  static std::shared_ptr<SignInAttempt> start(const SignInServices& services, std::string username,
                                              std::string password, bool rememberMe,
                                              sigc::slot<void(bool)> updateLoggedIn);
  ~SignInAttempt();
  SignInAttempt(const SignInAttempt&) = delete;
  SignInAttempt& operator=(const SignInAttempt&) = delete;

  [[nodiscard]] bool ended() const { return ended_; }
  // Emitted once, when the attempt ends; it is kept alive while the handlers run.
  sigc::signal<void(SignInOutcome)>& signal_ended() { return ended_signal_; }

 private:
  SignInAttempt(const SignInServices& services, std::string username, std::string password,
                bool rememberMe, sigc::slot<void(bool)> updateLoggedIn);
  void run();
  void onAnswer(const ApiResult<std::string>& result);
  void onTimeLimit();
  void end(SignInOutcome outcome);

  SignInServices services_;
  std::string username_;
  std::string password_;
  bool rememberMe_;
  sigc::slot<void(bool)> updateLoggedIn_;
  bool answered_ = false;
  bool ended_ = false;
  sigc::connection time_limit_;
  sigc::signal<void(SignInOutcome)> ended_signal_;
};

}  // namespace kivo
