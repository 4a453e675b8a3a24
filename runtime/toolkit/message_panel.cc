/*
 * A centred column of a message and a button, whose click is passed on as the panel's own retry
 * signal, so users of the panel need not connect to the button.
 */
#include "runtime/toolkit/message_panel.h"

#include <gtkmm/stylecontext.h>

namespace kivo::runtime {

MessagePanel::MessagePanel(const Glib::ustring& message) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16) {
  get_style_context()->add_class("message-panel");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  set_hexpand(true);
  set_vexpand(true);
  message_.set_text(message);
  // A panel built without text announces nothing; a later set_message supplies both the label and
  // the announcement.
  if (!message.empty())
    announced_.set(message);
  message_.set_justify(Gtk::JUSTIFY_CENTER);
  message_.set_line_wrap(true);
  message_.set_selectable(false);
  message_.get_style_context()->add_class("message-panel-text");
  retry_.get_style_context()->add_class("filled-button");
  retry_.set_halign(Gtk::ALIGN_CENTER);
  retry_.signal_clicked().connect([this] { retry_signal_.emit(); });
  pack_start(message_, Gtk::PACK_SHRINK);
  pack_start(retry_, Gtk::PACK_SHRINK);
  show_all_children();
}

void MessagePanel::set_message(const Glib::ustring& message) {
  message_.set_text(message);
  announced_.set(message);
}

}  // namespace kivo::runtime
