#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include "runtime/toolkit/icon_button.h"
#include "runtime/toolkit/screen.h"

namespace kivo::runtime {

// A screen with a top bar (back control, title, actions at the end) above its
// body. The back control shows while there is a screen below to go back to,
// and goes back through the navigator, so the screen may refuse. Screen readers
// see the screen as a panel named by its title, which they say when the focus
// moves into it from another screen.
class Scaffold : public Screen {
 public:
  explicit Scaffold(const Glib::ustring& title = {});

  void set_title(const Glib::ustring& title);
  // Puts the title in the middle of the whole bar, whatever the back control and
  // the actions take up beside it.
  void center_title();
  [[nodiscard]] Glib::ustring title() const { return title_.get_text(); }
  // Actions sit at the end of the top bar, left to right in the order added.
  void add_action(Gtk::Widget& action);
  void set_body(Gtk::Widget& body);
  // A button floating over the body's bottom-right corner.
  void set_floating_button(Gtk::Widget& button);

  [[nodiscard]] IconButton& back_button() { return back_; }

  // For a screen made for typing (a sign-in, a form): it opens with the focus
  // on the body's first control, where typing starts, instead of on the back
  // control, which stays first in the Tab order.
  void set_opens_in_body(bool opens_in_body) { opens_in_body_ = opens_in_body; }
  void focus_on_open() override;
  // Moves the focus to the body's first control; whether there was one.
  bool focus_body();

 protected:
  void on_map() override;
  // Tab goes back control, actions, body, floating button: top to bottom.
  bool on_focus(Gtk::DirectionType direction) override;

 private:
  Gtk::Box top_bar_{Gtk::ORIENTATION_HORIZONTAL};
  IconButton back_;
  Gtk::Label title_;
  Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Overlay body_;
  Gtk::Widget* floating_ = nullptr;
  bool opens_in_body_ = false;
};

}  // namespace kivo::runtime
