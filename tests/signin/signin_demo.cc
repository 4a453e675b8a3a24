// A window to look at the sign-in screen in one of its states, in the program's
// light or dark theme; it writes a screenshot and ends.
//   signin_demo STATE SHOT.png [--dark] [--width PIXELS] [--height PIXELS]
// STATE: empty, typed (a user name and a shown password), error, signing, timeout,
// invalid (the server's answer is no token).
#include <gtkmm/main.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pages/signin_page.h"
#include "runtime/loop/call_later.h"
#include "tests/demo_window.h"

namespace {

using namespace std::chrono_literals;

// A server that answers `answer` at once, or one that never answers.
kivo::SignInServices demoServices(std::optional<std::string> answer,
                                  std::chrono::milliseconds timeLimit) {
  kivo::SignInServices services;
  services.signIn = [answer](const std::string&, const std::string&) {
    static std::vector<kivo::Request<std::string>> unanswered;
    auto request = std::make_shared<kivo::ApiRequest<std::string>>();
    if (answer)
      kivo::runtime::callLater([request, answer] { request->complete(*answer); });
    else
      unanswered.push_back(request);
    return request;
  };
  services.saveRememberedSignIn = [](const std::string&, const std::string&, bool,
                                     std::function<void()> done) { done(); };
  services.storeToken = [](const std::string&) {};
  services.loggedIn = [] { return false; };
  services.timeLimit = timeLimit;
  return services;
}

// The signing and timeout states both get nullopt; they differ only in the time limit that main
// passes, 60 s against 10 ms. The empty and typed states get it too but never click the button.
std::optional<std::string> answerFor(const std::string& state) {
  if (state == "error")
    return "Error: no";
  if (state == "invalid")
    return "";
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: signin_demo STATE SHOT.png [--dark] [--width N] [--height N]\n");
    return 2;
  }
  const std::string state = argv[1];
  const std::string shot = argv[2];
  auto app = Gtk::Main(argc, argv);
  kivo::test::DemoWindow demo(kivo::test::demoOptions(argc, argv, 3, 800, 600));
  auto& page =
      static_cast<kivo::SignInPage&>(demo.navigator().push(std::make_unique<kivo::SignInPage>(
          [](bool) {}, demoServices(answerFor(state), state == "timeout" ? 10ms : 60s))));
  demo.window().show_all();

  if (state == "typed") {
    page.userNameField().set_text("admin");
    page.passwordField().set_text("correct horse");
    page.passwordField().entry().grab_focus();
    page.showHideButton().clicked();
  } else if (state != "empty") {
    page.userNameField().set_text("admin");
    page.passwordField().set_text("wrong");
    page.signInButton().clicked();
  }

  demo.shootAndQuit(shot, 700ms);
  Gtk::Main::run();
  return 0;
}
