#include "runtime/toolkit/screen.h"

#include <gtkmm/window.h>

namespace kivo::runtime {

Screen::Screen() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  set_hexpand(true);
  set_vexpand(true);
}

void Screen::focus_on_open() {
  // GtkStack already moves the focus into the child it shows when the one it
  // hides had it; moving it again would pass over the screen's first control.
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  Gtk::Widget* focus = window != nullptr ? window->get_focus() : nullptr;
  if (focus == nullptr || !focus->is_ancestor(*this))
    child_focus(Gtk::DIR_TAB_FORWARD);
}

}  // namespace kivo::runtime
