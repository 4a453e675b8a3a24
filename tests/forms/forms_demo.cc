// A window to look at one of the forms in a given state, in the program's light
// or dark theme, against an in-process loopback server; it writes a screenshot
// and ends.
//   forms_demo FORM STATE SHOT.png [--dark] [--width PIXELS] [--height PIXELS]
// FORM: business, listing. STATE: empty, checks (Save pressed on an empty form),
// filled (an existing record), saving (Save pressed, the server slow to answer).
#include <glibmm/main.h>
#include <gtkmm/main.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/pages/create_edit_business.h"
#include "app/pages/create_edit_listing.h"
#include "tests/api/test_server.h"
#include "tests/demo_window.h"
#include "tests/test_records.h"

namespace {

using namespace std::chrono_literals;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: forms_demo FORM STATE SHOT.png [--dark] [--width N] [--height N]\n");
    return 2;
  }
  const std::string form = argv[1];
  const std::string state = argv[2];
  const std::string shot = argv[3];
  auto app = Gtk::Main(argc, argv);
  kivo::test::DemoWindow demo(kivo::test::demoOptions(argc, argv, 4, 1280, 720));
  kivo::runtime::Navigator& navigator = demo.navigator();

  kivo::test::TestServer server;
  server.setReply(
      {.body = R"([{"id": 4, "name": "Harbor Bakery"}, {"id": 5, "name": "Pine Outfitters"}])",
       .contentType = "application/json"});
  kivo::FormServices services{
      kivo::ApiClient(kivo::ApiContext{server.apiAddress(), [] { return std::string("t"); }, 60s}),
      server.apiAddress(), [](Gtk::Widget&, kivo::HomePage) {}};

  const bool filled = state == "filled" || state == "saving";
  kivo::FormScreen* screen = nullptr;
  if (form == "business") {
    screen =
        static_cast<kivo::FormScreen*>(&navigator.push(std::make_unique<kivo::CreateEditBusiness>(
            filled ? std::optional(kivo::test::savedBusiness()) : std::nullopt, services)));
  } else {
    screen =
        static_cast<kivo::FormScreen*>(&navigator.push(std::make_unique<kivo::CreateEditJobListing>(
            filled ? std::optional(kivo::test::savedListing()) : std::nullopt,
            filled ? std::optional(kivo::test::savedBusiness()) : std::nullopt, services)));
  }
  demo.window().show_all();

  Glib::signal_timeout().connect_once(
      [&] {
        server.setReply({.body = "", .contentType = "text/plain", .delay = 60s});
        if (state == "checks" || state == "saving")
          screen->_onSavePressed();
        // The Save control is at the end of the form.
        if (state == "saving") {
          auto adjustment = screen->scroller().get_vadjustment();
          adjustment->set_value(adjustment->get_upper());
        }
      },
      400);
  demo.shootAndQuit(shot, 1200ms);
  Gtk::Main::run();
  return 0;
}
