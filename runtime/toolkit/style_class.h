#pragma once

#include <gtkmm/stylecontext.h>
#include <gtkmm/widget.h>

namespace kivo::runtime {

// Adds or removes the style class `name`, so a state flag maps onto one class.
inline void set_style_class(Gtk::Widget& widget, const char* name, bool on) {
  auto style = widget.get_style_context();
  if (on)
    style->add_class(name);
  else
    style->remove_class(name);
}

}  // namespace kivo::runtime
