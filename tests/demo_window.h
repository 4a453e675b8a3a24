#pragma once

#include <gtkmm/window.h>

#include <chrono>
#include <string>

#include "runtime/toolkit/navigator.h"
#include "runtime/toolkit/overlay_layer.h"
#include "runtime/toolkit/theme.h"

namespace kivo::test {

// What every screenshot demo takes after its own arguments:
// [--dark] [--width PIXELS] [--height PIXELS].
struct DemoOptions {
  bool dark = false;
  int width = 0;
  int height = 0;
};
// The options from argv[first] on, with the demo's own default size.
DemoOptions demoOptions(int argc, char** argv, int first, int width, int height);

// A window that holds screens as the program's does: the chosen theme's
// colours and the program's style, an overlay layer over a navigator whose
// root is an empty screen. Needs GTK set up first.
class DemoWindow {
 public:
  explicit DemoWindow(const DemoOptions& options);

  Gtk::Window& window() { return window_; }
  runtime::Navigator& navigator() { return navigator_; }
  // Writes what the window shows to the PNG file `shot` after `delay`, then
  // ends the main loop.
  void shootAndQuit(const std::string& shot, std::chrono::milliseconds delay);

 private:
  runtime::ThemeColours theme_;
  Gtk::Window window_;
  runtime::OverlayLayer layer_;
  runtime::Navigator navigator_;
};

}  // namespace kivo::test
