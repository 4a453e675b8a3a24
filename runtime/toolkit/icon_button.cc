#include "runtime/toolkit/icon_button.h"

#include <atkmm/object.h>
#include <gtkmm/stylecontext.h>

namespace kivo::runtime {

void set_accessible_label(Gtk::Widget& widget, const Glib::ustring& label) {
  widget.set_tooltip_text(label);
  widget.get_accessible()->set_name(label);
  // GTK offers the tooltip as the description when none is set; a screen
  // reader would then read the label twice.
  widget.get_accessible()->set_description("");
}

IconButton::IconButton(char32_t codepoint, const Glib::ustring& label, int icon_size)
    : icon_(codepoint, icon_size) {
  get_style_context()->add_class("icon-button");
  set_relief(Gtk::RELIEF_NONE);
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_CENTER);
  add(icon_);
  icon_.show();
  set_accessible_label(*this, label);
}

void IconButton::set_label_text(const Glib::ustring& label) {
  set_accessible_label(*this, label);
}

}  // namespace kivo::runtime
