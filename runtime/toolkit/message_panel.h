#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <sigc++/signal.h>

#include "runtime/toolkit/announced_message.h"

namespace kivo::runtime {

// What a screen shows when its load ended with a message: the message centred,
// a filled "Retry" button under it. The message is said to screen readers once,
// when the panel shows it.
class MessagePanel : public Gtk::Box {
 public:
  explicit MessagePanel(const Glib::ustring& message);

  // Said once to screen readers, when the panel shows it (AnnouncedMessage).
  void set_message(const Glib::ustring& message);
  [[nodiscard]] Glib::ustring message() const { return message_.get_text(); }
  [[nodiscard]] Gtk::Button& retry_button() { return retry_; }
  sigc::signal<void()>& signal_retry() { return retry_signal_; }

 private:
  Gtk::Label message_;
  AnnouncedMessage announced_{message_};
  Gtk::Button retry_{"Retry"};
  sigc::signal<void()> retry_signal_;
};

}  // namespace kivo::runtime
