#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/togglebutton.h>

namespace kivo::runtime {

// A selectable chip: fully rounded, outlined in the secondary colour, filled
// with it while selected. A click toggles it; no check mark is drawn.
class Chip : public Gtk::ToggleButton {
 public:
  explicit Chip(const Glib::ustring& label, bool selected = false);

  void set_selected(bool selected) { set_active(selected); }
  [[nodiscard]] bool selected() const { return get_active(); }
};

}  // namespace kivo::runtime
