#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/api_logic.h"

namespace kivo {

// How one attempt ended.
enum class SignInOutcome {
  // The token is stored, the credentials saved when asked and updateLoggedIn(true) called.
  signedIn,
  // The server answered with a text holding "Error:" (wrong credentials, or any
  // status but 200).
  refused,
  // The server answered 200 with a text that cannot serve as a token (see
  // isUsableToken): it is not taken for a sign-in.
  notAToken,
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
  // Whether an administrator is signed in at this moment: the session's loggedIn.
  std::function<bool()> loggedIn;
  std::chrono::milliseconds timeLimit = kRequestTimeLimit;
};

class Session;

// The program's: the server, the remembered sign-in store and the state of
// `session`, which they keep alive.
SignInServices programSignInServices(Session& session);

// What one attempt sends, and what a success keeps of it.
struct SignInCredentials {
  std::string username;
  std::string password;
  // The sign-in screen's "Remember me", saved with the credentials on success. None
  // for credentials read from the remembered sign-in: a success leaves it as it is.
  std::optional<bool> rememberMe;
};

// One sign-in exchange, the same whether the sign-in screen or the automatic sign-in
// with the remembered credentials started it:
// - no answer within the time limit ends it as timedOut, and a later answer changes
//   nothing; a request that fails without an answer ends it as unreachable. Neither
//   touches the token or the remembered sign-in.
// - an answered text is stored as the token, except that a failed attempt (refused,
//   notAToken) never replaces the token of a session that is signed in: its
//   administrator's controls stay, and every save would then be refused.
// - a text holding "Error:" is refused; a text that cannot be a token is notAToken;
//   any other is the token: the credentials are saved when the screen asks for it,
//   then `updateLoggedIn(true)` is called. Nothing is remembered or forgotten otherwise.
// It keeps itself alive until it has run to its end, so a sign-in that succeeds after
// whoever started it is gone still stores the token, is remembered and reaches
// `updateLoggedIn`. Only the ending is reported, on signal_ended(); a screen connects
// a trackable-bound slot to it, the automatic sign-in does not listen.
class SignInAttempt : public std::enable_shared_from_this<SignInAttempt> {
 public:
  // `updateLoggedIn` should be bound to its target with sigc tracking, so that an
  // attempt that outlives the home screen does not call into a destroyed one.
  static std::shared_ptr<SignInAttempt> start(const SignInServices& services,
                                              SignInCredentials credentials,
                                              sigc::slot<void(bool)> updateLoggedIn);
  ~SignInAttempt();
  SignInAttempt(const SignInAttempt&) = delete;
  SignInAttempt& operator=(const SignInAttempt&) = delete;

  [[nodiscard]] bool ended() const { return ended_; }
  // Emitted once, when the attempt ends; it is kept alive while the handlers run.
  sigc::signal<void(SignInOutcome)>& signal_ended() { return ended_signal_; }

 private:
  SignInAttempt(const SignInServices& services, SignInCredentials credentials,
                sigc::slot<void(bool)> updateLoggedIn);
  void run();
  void onAnswer(const ApiResult<std::string>& result);
  void onTimeLimit();
  // Saves the credentials when asked, then reports the sign-in.
  void completeSignIn();
  void end(SignInOutcome outcome);

  SignInServices services_;
  SignInCredentials credentials_;
  sigc::slot<void(bool)> updateLoggedIn_;
  bool answered_ = false;
  bool ended_ = false;
  sigc::connection time_limit_;
  sigc::signal<void(SignInOutcome)> ended_signal_;
};

}  // namespace kivo
