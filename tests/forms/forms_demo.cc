// A window to look at one of the forms in a given state, in the program's light
// or dark theme, against an in-process loopback server; it writes a screenshot
// and ends.
//   forms_demo FORM STATE SHOT.png [--dark] [--width PIXELS] [--height PIXELS]
// FORM: business, listing. STATE: empty, checks (Save pressed on an empty form),
// filled (an existing record), saving (Save pressed, the server slow to answer).
#include <gdkmm/pixbuf.h>
#include <glibmm/main.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/main_app.h"
#include "app/pages/create_edit_business.h"
#include "app/pages/create_edit_listing.h"
#include "app/ui/app_style.h"
#include "runtime/toolkit/navigator.h"
#include "runtime/toolkit/overlay_layer.h"
#include "runtime/toolkit/style_sheets.h"
#include "runtime/toolkit/theme.h"
#include "tests/api/test_server.h"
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
  bool dark = false;
  int width = 1280;
  int height = 720;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dark") == 0)
      dark = true;
    else if (std::strcmp(argv[i], "--width") == 0 && i + 1 < argc)
      width = std::stoi(argv[++i]);
    else if (std::strcmp(argv[i], "--height") == 0 && i + 1 < argc)
      height = std::stoi(argv[++i]);
  }
  auto app = Gtk::Main(argc, argv);
  kivo::runtime::ThemeColours theme(Gdk::Screen::get_default());
  theme.load(kivo::runtime::themeCss(dark ? kivo::darkTheme() : kivo::lightTheme()));
  kivo::installAppStyle(Gdk::Screen::get_default());

  kivo::test::TestServer server;
  server.setReply(
      {.body = R"([{"id": 4, "name": "Harbor Bakery"}, {"id": 5, "name": "Pine Outfitters"}])",
       .contentType = "application/json"});
  kivo::FormServices services{
      kivo::ApiClient(kivo::ApiContext{server.apiAddress(), [] { return std::string("t"); }, 60s}),
      server.apiAddress(), [](Gtk::Widget&, int) {}};

  Gtk::Window window;
  window.set_default_size(width, height);
  kivo::runtime::OverlayLayer layer;
  kivo::runtime::Navigator navigator;
  layer.add(navigator);
  window.add(layer);
  navigator.push(std::make_unique<kivo::runtime::Screen>());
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
  window.show_all();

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
  Glib::signal_timeout().connect_once(
      [&] {
        auto pixbuf = Gdk::Pixbuf::create(window.get_window(), 0, 0, window.get_allocated_width(),
                                          window.get_allocated_height());
        pixbuf->save(shot, "png");
        Gtk::Main::quit();
      },
      1200);
  Gtk::Main::run();
  return 0;
}
