#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/button.h>

#include "runtime/toolkit/icon.h"

namespace kivo::runtime {

// Gives a control without visible text its name: the tooltip for the pointer
// and the accessible name for screen readers and tests.
void set_accessible_label(Gtk::Widget& widget, const Glib::ustring& label);

// A round, flat button showing one Material icon; `label` is its tooltip and
// accessible name (an icon-only control must have both).
class IconButton : public Gtk::Button {
 public:
  IconButton(char32_t codepoint, const Glib::ustring& label, int icon_size = 24);

  void set_label_text(const Glib::ustring& label);
  [[nodiscard]] Icon& icon() { return icon_; }

 private:
  Icon icon_;
};

}  // namespace kivo::runtime
