// A window to look at the sign-in screen in one of its states, in the program's
// light or dark theme; it writes a screenshot and ends.
//   signin_demo STATE SHOT.png [--dark] [--width PIXELS] [--height PIXELS]
// STATE: empty, typed (a user name and a shown password), error, signing, timeout,
// invalid (the server's answer is no token).
#include <gdkmm/pixbuf.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/main.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/core/async_calls.h"
#include "app/main_app.h"
#include "app/pages/signin_page.h"
#include "app/ui/app_style.h"
#include "runtime/toolkit/navigator.h"
#include "runtime/toolkit/overlay_layer.h"
#include "runtime/toolkit/style_sheets.h"
#include "runtime/toolkit/theme.h"

namespace {

using namespace std::chrono_literals;

// A server that answers `answer` at once, or one that never answers.
kivo::SignInServices demoServices(std::optional<std::string> answer,
                                  std::chrono::milliseconds timeLimit) {
  // Each call of the returned signIn ignores the name and password: what the page shows depends
  // only on `answer` and `timeLimit`.
  kivo::SignInServices services;
  services.signIn = [answer](const std::string&, const std::string&) {
    // The list is static, so a request that nobody completes stays owned until the process ends.
    static std::vector<kivo::Request<std::string>> unanswered;
    auto request = std::make_shared<kivo::ApiRequest<std::string>>();
    // This tests for presence, not for text: the "" of the invalid state still completes the
    // request, while nullopt leaves it pending for good.
    if (answer)
      kivo::callLater([request, answer] { request->complete(*answer); });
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
  bool dark = false;
  int width = 800;
  int height = 600;
  // Taking a value advances `i`, so the value is not read as an option itself. An unknown option,
  // or a --width or --height with nothing after it, is passed over and the default stays.
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dark") == 0)
      dark = true;
    else if (std::strcmp(argv[i], "--width") == 0 && i + 1 < argc)
      width = std::stoi(argv[++i]);
    else if (std::strcmp(argv[i], "--height") == 0 && i + 1 < argc)
      height = std::stoi(argv[++i]);
  }
  // GTK has to be initialized before the default screen is asked for on the next lines.
  auto app = Gtk::Main(argc, argv);
  kivo::runtime::ThemeColours theme(Gdk::Screen::get_default());
  theme.load(kivo::runtime::themeCss(dark ? kivo::darkTheme() : kivo::lightTheme()));
  kivo::installAppStyle(Gdk::Screen::get_default());

  Gtk::Window window;
  window.set_default_size(width, height);
  kivo::runtime::OverlayLayer layer;
  kivo::runtime::Navigator navigator;
  layer.add(navigator);
  window.add(layer);
  // A plain screen goes in first, so that the sign-in page sits above a root as it does when
  // opened from another screen.
  navigator.push(std::make_unique<kivo::runtime::Screen>());
  auto& page = static_cast<kivo::SignInPage&>(navigator.push(std::make_unique<kivo::SignInPage>(
      [](bool) {}, demoServices(answerFor(state), state == "timeout" ? 10ms : 60s))));
  window.show_all();

  if (state == "typed") {
    page.userNameField().set_text("admin");
    page.passwordField().set_text("correct horse");
    page.passwordField().entry().grab_focus();
    page.showHideButton().clicked();
  } else if (state != "empty") {
    // Any state not named elsewhere also lands here and, having no answer, looks like signing.
    page.userNameField().set_text("admin");
    page.passwordField().set_text("wrong");
    page.signInButton().clicked();
  }

  // By 700 ms the 10 ms limit has run out and the 60 s one has not, so timeout and signing show
  // different pictures. The references stay valid because run() returns only after this callback
  // has called quit().
  Glib::signal_timeout().connect_once(
      [&] {
        auto pixbuf = Gdk::Pixbuf::create(window.get_window(), 0, 0, window.get_allocated_width(),
                                          window.get_allocated_height());
        pixbuf->save(shot, "png");
        Gtk::Main::quit();
      },
      700);
  Gtk::Main::run();
  return 0;
}
