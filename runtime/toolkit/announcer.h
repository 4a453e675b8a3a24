#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/box.h>

namespace kivo::runtime {

// Screen readers speak a notification (a widget whose accessible role is
// ATK_ROLE_NOTIFICATION, read by its accessible name) once, when it appears.
// Orca, for one, speaks it at once, interrupting what it was saying; GTK 3 has
// no quieter way to tell it something.

// Speaks `notification` again where it already shows: its text changed in
// place, or the same message came again. Nothing while it is not on screen.
void speak_again(Gtk::Widget& notification);

// A notification of no size that draws nothing: what a sighted user learns
// from the screen without reading a message there (how many entries a search
// left, that a file was written) said to those who cannot see it.
class Announcer : public Gtk::Box {
 public:
  Announcer();

  void announce(const Glib::ustring& text);
};

}  // namespace kivo::runtime
