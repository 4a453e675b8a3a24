/*
 * Opens a styled window holding a navigator with one bare screen, for demos that can also save a
 * picture of themselves. demoOptions() reads size and theme from the command line, the constructor
 * builds the window from them, and shootAndQuit() takes the picture once the main loop has run for
 * a while.
 */
#include "tests/demo_window.h"

#include <gdkmm/pixbuf.h>
#include <glibmm/main.h>
#include <gtkmm/main.h>

#include <cstring>
#include <memory>

#include "app/main_app.h"
#include "app/ui/app_style.h"
#include "runtime/toolkit/screen.h"
#include "runtime/toolkit/style_sheets.h"

namespace kivo::test {

DemoOptions demoOptions(int argc, char** argv, int first, int width, int height) {
  DemoOptions options{.width = width, .height = height};
  for (int i = first; i < argc; ++i) {
    // A size option without a value after it is skipped like any unknown argument, whereas a value
    // that does not start as a number makes std::stoi throw.
    if (std::strcmp(argv[i], "--dark") == 0)
      options.dark = true;
    else if (std::strcmp(argv[i], "--width") == 0 && i + 1 < argc)
      options.width = std::stoi(argv[++i]);
    else if (std::strcmp(argv[i], "--height") == 0 && i + 1 < argc)
      options.height = std::stoi(argv[++i]);
  }
  return options;
}

DemoWindow::DemoWindow(const DemoOptions& options) : theme_(Gdk::Screen::get_default()) {
  theme_.load(runtime::themeCss(options.dark ? darkTheme() : lightTheme()));
  installAppStyle(Gdk::Screen::get_default());
  window_.set_default_size(options.width, options.height);
  layer_.add(navigator_);
  window_.add(layer_);
  navigator_.push(std::make_unique<runtime::Screen>());
}

void DemoWindow::shootAndQuit(const std::string& shot, std::chrono::milliseconds delay) {
  // The callback uses this object later, so the window must outlive the delay; the file name is
  // copied.
  Glib::signal_timeout().connect_once(
      [this, shot] {
        auto pixbuf = Gdk::Pixbuf::create(window_.get_window(), 0, 0, window_.get_allocated_width(),
                                          window_.get_allocated_height());
        pixbuf->save(shot, "png");
        Gtk::Main::quit();
      },
      static_cast<unsigned int>(delay.count()));
}

}  // namespace kivo::test
