#pragma once

#include <gtkmm/box.h>

namespace kivo::runtime {

class Navigator;

// One screen of the navigator's stack. A screen covered by another one stays
// alive, with all of its state, until the screens above it are gone.
class Screen : public Gtk::Box {
 public:
  Screen();

  // Asked before the user's back action (back control, Escape, Alt+Left) takes
  // this screen away; a screen that must not be left now (a form while it
  // saves) says so to the user and returns false.
  virtual bool on_back_requested() { return true; }

  // Puts the keyboard focus where the screen starts when the navigator shows it
  // on top: by default its first control in the Tab order, unless it is inside
  // the screen already.
  virtual void focus_on_open();

  // The navigator holding this screen, or null while it is not on a stack.
  [[nodiscard]] Navigator* navigator() const { return navigator_; }

 private:
  friend class Navigator;
  Navigator* navigator_ = nullptr;
};

}  // namespace kivo::runtime
