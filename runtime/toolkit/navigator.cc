/*
 * Keeps a stack of screens it owns, with the top one visible, and moves the keyboard focus along
 * with it. Each screen above the first has one entry in openers_, the widget that had the focus
 * when it was pushed; push and pop change both lists together. Screens that leave go through
 * retire, which frees them later from an idle handler. Listeners of changed_ are told once the new
 * top is in place.
 */
#include "runtime/toolkit/navigator.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/window.h>

namespace kivo::runtime {

Navigator::Navigator()
    : keys_(*this, WindowKeyHook::Phase::unhandled,
            [this](GdkEventKey* event) { return on_key(event); }) {
  set_hexpand(true);
  set_vexpand(true);
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
}

Navigator::~Navigator() {
  // The idle handler uses this object, so it must not run after the destructor.
  retire_idle_.disconnect();
  // Top first, so that no screen is ever shown again while the stack empties.
  while (!screens_.empty()) {
    remove(*screens_.back());
    screens_.pop_back();
  }
}

Navigator* Navigator::of(Gtk::Widget& widget) {
  for (auto* ancestor = widget.get_parent(); ancestor != nullptr;
       ancestor = ancestor->get_parent()) {
    if (auto* navigator = dynamic_cast<Navigator*>(ancestor))
      return navigator;
  }
  return nullptr;
}

Screen& Navigator::push(std::unique_ptr<Screen> screen) {
  if (!screens_.empty()) {
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    Gtk::Widget* focus = window ? window->get_focus() : nullptr;
    // An entry is added even when nothing has the focus, to keep openers_ in step with screens_.
    openers_.push_back(share(focus ? focus->gobj() : nullptr));
  }
  Screen& shown = show_on_top(std::move(screen));
  changed_.emit();
  return shown;
}

// openers_ is left as it is: the new screen takes over the opener of the one it replaces, and a
// later pop returns the focus there.
Screen& Navigator::replace(std::unique_ptr<Screen> screen) {
  std::unique_ptr<Screen> old;
  if (!screens_.empty()) {
    old = std::move(screens_.back());
    screens_.pop_back();
  }
  Screen& shown = show_on_top(std::move(screen));
  if (old)
    retire(std::move(old));
  changed_.emit();
  return shown;
}

bool Navigator::pop() {
  if (!can_go_back())
    return false;
  auto old = std::move(screens_.back());
  screens_.pop_back();
  GObjectPtr<GtkWidget> opener = std::move(openers_.back());
  openers_.pop_back();
  set_visible_child(*screens_.back());
  retire(std::move(old));
  // The screen below gets the keyboard back, on the control that opened the
  // screen that went, so Escape keeps going back and Tab goes on from there.
  GtkWidget* control = opener.get();
  // The opener may have been removed, hidden or disabled for focus while it was covered. The
  // mapped check works only after the screen below was made visible, since children of a hidden
  // stack page are not mapped.
  if (control != nullptr && gtk_widget_is_ancestor(control, GTK_WIDGET(screens_.back()->gobj())) &&
      gtk_widget_get_mapped(control) && gtk_widget_get_can_focus(control))
    gtk_widget_grab_focus(control);
  else
    screens_.back()->child_focus(Gtk::DIR_TAB_FORWARD);
  changed_.emit();
  return true;
}

bool Navigator::back() {
  // With nothing to go back to, the screen is not asked at all.
  if (!can_go_back() || !screens_.back()->on_back_requested())
    return false;
  return pop();
}

Screen* Navigator::top() const {
  return screens_.empty() ? nullptr : screens_.back().get();
}

Screen& Navigator::show_on_top(std::unique_ptr<Screen> screen) {
  Screen& shown = *screen;
  shown.navigator_ = this;
  screens_.push_back(std::move(screen));
  add(shown);
  // GtkStack switches only to a child that is itself visible, so show comes before
  // set_visible_child, and the focus is set last.
  shown.show();
  set_visible_child(shown);
  shown.focus_on_open();
  return shown;
}

// The screen leaves the stack at once but is destroyed later, because the call may come from a
// signal handler of one of its own widgets. Screens retired before the idle handler runs are freed
// together.
void Navigator::retire(std::unique_ptr<Screen> screen) {
  remove(*screen);
  screen->navigator_ = nullptr;
  retired_.push_back(std::move(screen));
  if (!retire_idle_.connected()) {
    retire_idle_ = Glib::signal_idle().connect([this] {
      retired_.clear();
      return false;
    });
  }
}

bool Navigator::on_key(GdkEventKey* event) {
  // The mask drops Caps Lock and Num Lock, so the shortcuts work while those are on.
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const bool escape = event->keyval == GDK_KEY_Escape && modifiers == 0;
  const bool alt_left = (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_KP_Left) &&
                        modifiers == GDK_MOD1_MASK;
  if (!escape && !alt_left)
    return false;
  if (!can_go_back())
    return false;
  // A screen that refuses still consumed the key.
  back();
  return true;
}

}  // namespace kivo::runtime
