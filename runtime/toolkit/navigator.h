#pragma once

#include <gtkmm/stack.h>
#include <sigc++/signal.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "runtime/net/gobject_ptr.h"
#include "runtime/toolkit/screen.h"
#include "runtime/toolkit/window_key_hook.h"

namespace kivo::runtime {

// The stack of screens of a window. Only the top screen is shown; the ones below
// stay alive and keep their state. Escape and Alt+Left act as the back control
// when no focused widget took the key.
class Navigator : public Gtk::Stack {
 public:
  Navigator();
  ~Navigator() override;

  // The navigator that holds `widget`, or null.
  static Navigator* of(Gtk::Widget& widget);

  Screen& push(std::unique_ptr<Screen> screen);
  // Puts `screen` in place of the top screen (or pushes it on an empty stack).
  Screen& replace(std::unique_ptr<Screen> screen);
  // Takes the top screen away without asking it; the root screen stays.
  // Returns whether a screen was removed.
  bool pop();
  // The user's back action: the top screen may refuse (Screen::on_back_requested).
  // Returns whether a screen was removed.
  bool back();

  [[nodiscard]] std::size_t depth() const { return screens_.size(); }
  [[nodiscard]] Screen* top() const;
  // Whether the top screen has one below it to go back to.
  [[nodiscard]] bool can_go_back() const { return screens_.size() > 1; }

  // Emitted after every push, pop and replace.
  sigc::signal<void()>& signal_changed() { return changed_; }

 private:
  Screen& show_on_top(std::unique_ptr<Screen> screen);
  void retire(std::unique_ptr<Screen> screen);
  bool on_key(GdkEventKey* event);

  std::vector<std::unique_ptr<Screen>> screens_;
  // For each covered screen, what had the keyboard focus when the screen
  // above it came: it gets the focus back when that screen goes. A reference
  // of our own, since the widget may be destroyed meanwhile.
  std::vector<GObjectPtr<GtkWidget>> openers_;
  // Screens taken away wait here until the main loop is idle: the back control
  // that removed a screen is still inside its own click handler.
  std::vector<std::unique_ptr<Screen>> retired_;
  sigc::connection retire_idle_;
  sigc::signal<void()> changed_;
  WindowKeyHook keys_;
};

}  // namespace kivo::runtime
