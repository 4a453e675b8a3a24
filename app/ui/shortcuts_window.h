#pragma once

#include <gdk/gdk.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <vector>

#include "runtime/toolkit/window_key_hook.h"

namespace kivo {

// One line of the shortcuts window.
struct ShortcutLine {
  const char* group;
  const char* title;
  // GTK accelerator names, several separated by a space.
  const char* accelerators;
};

// Every keyboard shortcut of the program, in the order the window lists them.
const std::vector<ShortcutLine>& shortcutLines();

// The keys that work on every screen: Ctrl+? shows the shortcuts window over
// the window that holds `owner` (one at a time), Ctrl+Q closes that window,
// which ends the program.
class GlobalShortcuts {
 public:
  explicit GlobalShortcuts(Gtk::Widget& owner);
  ~GlobalShortcuts();
  GlobalShortcuts(const GlobalShortcuts&) = delete;
  GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

  // The shortcuts window while it is open, or null.
  [[nodiscard]] Gtk::Window* shortcutsWindow() const;
  void showShortcutsWindow();

 private:
  bool onKey(GdkEventKey* event);

  Gtk::Widget& owner_;
  // Weak: GTK owns the toplevel and destroys it when it is closed.
  GtkWidget* shortcutsWindow_ = nullptr;
  runtime::WindowKeyHook keys_;
};

}  // namespace kivo
