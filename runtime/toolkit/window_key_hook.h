#pragma once

#include <gdk/gdk.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include <functional>

namespace kivo::runtime {

// Lets a widget listen to the key presses of the window it sits in. GTK hands a
// key press to the focused widget and its ancestors only, so a widget that must
// react when nothing (or something elsewhere) has the focus listens on the window.
// The hook follows the owner when it is moved to another window and only calls
// the handler while the owner is on screen, so hidden pages and covered screens
// stay quiet.
class WindowKeyHook {
 public:
  enum class Phase {
    // Before the window offers the key to its focused widget: for modal layers
    // that must see every key first.
    before_focus,
    // Only for keys that neither an accelerator nor the focused widget consumed.
    unhandled,
  };
  using Handler = std::function<bool(GdkEventKey*)>;

  WindowKeyHook(Gtk::Widget& owner, Phase phase, Handler handler);
  ~WindowKeyHook();
  WindowKeyHook(const WindowKeyHook&) = delete;
  WindowKeyHook& operator=(const WindowKeyHook&) = delete;

 private:
  void attach_to_toplevel();
  bool on_key_press(GdkEventKey* event);

  Gtk::Widget& owner_;
  Phase phase_;
  Handler handler_;
  sigc::connection hierarchy_connection_;
  sigc::connection key_connection_;
};

}  // namespace kivo::runtime
