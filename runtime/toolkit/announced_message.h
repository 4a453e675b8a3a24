#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

namespace kivo::runtime {

// A message that a widget shows in place of what a screen would show (a load
// that failed), said once through the window's Announcer: at once when the
// widget shows already, else when it appears. The screen shown again after
// another one covered it says nothing more until a new message is set.
class AnnouncedMessage {
 public:
  explicit AnnouncedMessage(Gtk::Widget& widget);
  ~AnnouncedMessage();
  AnnouncedMessage(const AnnouncedMessage&) = delete;
  AnnouncedMessage& operator=(const AnnouncedMessage&) = delete;

  // The message is news: it will be said.
  void set(const Glib::ustring& text);

 private:
  void say_if_shown();

  Gtk::Widget& widget_;
  Glib::ustring text_;
  bool due_ = false;
  sigc::connection mapped_;
};

}  // namespace kivo::runtime
