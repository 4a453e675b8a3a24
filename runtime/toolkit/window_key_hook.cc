/*
 * Runs a key handler for the window that holds the owner widget, moving the connection when the
 * widget hierarchy changes and passing the handler's result back to GTK as "key consumed" or not.
 */
#include "runtime/toolkit/window_key_hook.h"

#include <gtkmm/window.h>

namespace kivo::runtime {

WindowKeyHook::WindowKeyHook(Gtk::Widget& owner, Phase phase, Handler handler)
    : owner_(owner), phase_(phase), handler_(std::move(handler)) {
  hierarchy_connection_ =
      owner_.signal_hierarchy_changed().connect([this](Gtk::Widget*) { attach_to_toplevel(); });
  attach_to_toplevel();
}

WindowKeyHook::~WindowKeyHook() {
  hierarchy_connection_.disconnect();
  key_connection_.disconnect();
}

void WindowKeyHook::attach_to_toplevel() {
  // The old window is dropped first, so an owner that has left its window listens to none.
  key_connection_.disconnect();
  auto* window = dynamic_cast<Gtk::Window*>(owner_.get_toplevel());
  if (window == nullptr)
    return;
  // The last argument connects after the default handler, which does the accelerator and focus
  // work.
  key_connection_ = window->signal_key_press_event().connect(
      sigc::mem_fun(*this, &WindowKeyHook::on_key_press), phase_ == Phase::unhandled);
}

bool WindowKeyHook::on_key_press(GdkEventKey* event) {
  if (!owner_.get_mapped())
    return false;
  return handler_(event);
}

}  // namespace kivo::runtime
