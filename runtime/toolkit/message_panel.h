#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <sigc++/signal.h>

namespace kivo::runtime {

// What a screen shows when its load ended with a message: the message centred,
// a filled "Retry" button under it.
class MessagePanel : public Gtk::Box {
 public:
  explicit MessagePanel(const Glib::ustring& message);

  void set_message(const Glib::ustring& message);
  [[nodiscard]] Glib::ustring message() const { return message_.get_text(); }
  [[nodiscard]] Gtk::Button& retry_button() { return retry_; }
  sigc::signal<void()>& signal_retry() { return retry_signal_; }

 private:
  Gtk::Label message_;
  Gtk::Button retry_{"Retry"};
  sigc::signal<void()> retry_signal_;
};

}  // namespace kivo::runtime
