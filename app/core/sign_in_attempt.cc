#include "app/core/sign_in_attempt.h"

#include <glibmm/main.h>

#include <utility>

#include "app/core/remembered_sign_in.h"
#include "app/core/session.h"

namespace kivo {

SignInServices programSignInServices(Session& session) {
  // An attempt ends even when every screen is gone: it keeps the session.
  std::shared_ptr<Session> kept = session.shared_from_this();
  SignInServices services;
  services.signIn = [kept](const std::string& username, const std::string& password) {
    return kept->api().signIn(username, password);
  };
  services.saveRememberedSignIn = [kept](const std::string& userName, const std::string& password,
                                         bool rememberMe, std::function<void()> done) {
    saveRememberedSignIn(*kept, userName, password, rememberMe, std::move(done));
  };
  services.storeToken = [kept](const std::string& text) { kept->jwt.set(text); };
  services.loggedIn = [kept] { return kept->loggedIn.value(); };
  return services;
}

std::shared_ptr<SignInAttempt> SignInAttempt::start(const SignInServices& services,
                                                    SignInCredentials credentials,
                                                    sigc::slot<void(bool)> updateLoggedIn) {
  std::shared_ptr<SignInAttempt> attempt(
      new SignInAttempt(services, std::move(credentials), std::move(updateLoggedIn)));
  attempt->run();
  return attempt;
}

SignInAttempt::SignInAttempt(const SignInServices& services, SignInCredentials credentials,
                             sigc::slot<void(bool)> updateLoggedIn)
    : services_(services),
      credentials_(std::move(credentials)),
      updateLoggedIn_(std::move(updateLoggedIn)) {}

SignInAttempt::~SignInAttempt() {
  time_limit_.disconnect();
}

void SignInAttempt::run() {
  // The timer and the request's handler each hold the attempt: whichever comes last
  // lets it go. The request is only borrowed by its own handler, which it outlives.
  auto self = shared_from_this();
  time_limit_ = Glib::signal_timeout().connect(
      [self] {
        self->onTimeLimit();
        return false;
      },
      static_cast<unsigned>(services_.timeLimit.count()));
  Request<std::string> request = services_.signIn(credentials_.username, credentials_.password);
  ApiRequest<std::string>* answered = request.get();
  request->signal_completed().connect([self, answered] { self->onAnswer(answered->result()); });
}

void SignInAttempt::onTimeLimit() {
  if (!answered_)
    end(SignInOutcome::timedOut);
}

void SignInAttempt::onAnswer(const ApiResult<std::string>& result) {
  // An answer after the time limit changes nothing: not the token, not the store.
  if (ended_)
    return;
  answered_ = true;
  time_limit_.disconnect();
  const std::string* text = result.data();
  if (text == nullptr) {
    end(SignInOutcome::unreachable);
    return;
  }
  const SignInOutcome outcome = isSignInRefusal(*text) ? SignInOutcome::refused
                                : isUsableToken(*text) ? SignInOutcome::signedIn
                                                       : SignInOutcome::notAToken;
  // A failed attempt must not take the token of a session that is signed in.
  if (outcome == SignInOutcome::signedIn || !services_.loggedIn())
    services_.storeToken(*text);
  if (outcome != SignInOutcome::signedIn) {
    end(outcome);
    return;
  }
  completeSignIn();
}

void SignInAttempt::completeSignIn() {
  auto report = [self = shared_from_this()] {
    self->updateLoggedIn_(true);
    self->end(SignInOutcome::signedIn);
  };
  if (!credentials_.rememberMe) {
    report();
    return;
  }
  // Each step finishes before the next: the home screen must find the sign-in
  // remembered by the time it shows the administrator's controls.
  services_.saveRememberedSignIn(credentials_.username, credentials_.password,
                                 *credentials_.rememberMe, std::move(report));
}

void SignInAttempt::end(SignInOutcome outcome) {
  auto keep = shared_from_this();
  ended_ = true;
  time_limit_.disconnect();
  ended_signal_.emit(outcome);
}

}  // namespace kivo
