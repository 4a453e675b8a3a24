#include "runtime/toolkit/message_bar.h"

#include <atkmm/object.h>
#include <glibmm/ustring.h>
#include <gtkmm/stylecontext.h>

namespace kivo::runtime {

MessageBar::MessageBar(const Glib::ustring& text, int width, MessageShape shape) : label_(text) {
  get_style_context()->add_class("message-bar");
  if (shape == MessageShape::rounded)
    get_style_context()->add_class("rounded");
  set_size_request(width, -1);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_END);
  // Outside the bar's own box, so that `width` is exactly what is drawn.
  set_margin_bottom(kBottomMargin);
  label_.set_line_wrap(true);
  label_.set_xalign(0);
  // Without this the label asks for its whole text on one line and widens the bar.
  label_.set_max_width_chars(1);
  label_.set_hexpand(true);
  pack_start(label_);
  get_accessible()->set_role(Atk::ROLE_NOTIFICATION);
  get_accessible()->set_name(text);
  show_all_children();
}

}  // namespace kivo::runtime
