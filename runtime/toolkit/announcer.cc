#include "runtime/toolkit/announcer.h"

#include <atkmm/object.h>

namespace kivo::runtime {

void speak_again(Gtk::Widget& notification) {
  if (!notification.get_mapped())
    return;
  // What appearing tells a screen reader, without hiding and showing it again,
  // which would lay the screen out anew.
  atk_object_notify_state_change(notification.get_accessible()->gobj(), ATK_STATE_SHOWING, TRUE);
}

Announcer::Announcer() {
  set_no_show_all(true);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_START);
  get_accessible()->set_role(Atk::ROLE_NOTIFICATION);
}

void Announcer::announce(const Glib::ustring& text) {
  get_accessible()->set_name(text);
  if (get_visible())
    speak_again(*this);
  else
    show();
}

}  // namespace kivo::runtime
