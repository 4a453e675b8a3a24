/*
 * Builds a styled toggle button whose initial state is set before owners can connect handlers.
 */
#include "runtime/toolkit/chip.h"

#include <gtkmm/stylecontext.h>

namespace kivo::runtime {

Chip::Chip(const Glib::ustring& label, bool selected) : Gtk::ToggleButton(label) {
  get_style_context()->add_class("chip");
  set_active(selected);
}

}  // namespace kivo::runtime
