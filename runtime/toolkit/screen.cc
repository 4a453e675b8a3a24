/*
 * Sets up a vertical box that expands to fill its space.
 */
#include "runtime/toolkit/screen.h"

namespace kivo::runtime {

Screen::Screen() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  set_hexpand(true);
  set_vexpand(true);
}

}  // namespace kivo::runtime
