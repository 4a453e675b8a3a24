/*
 * Filters the caller's widgets down to those that can take part, turns them round for Shift+Tab
 * and offers them the focus in turn, from the current one on, until one accepts it.
 */
#include "runtime/toolkit/focus_order.h"

#include <gtkmm/window.h>

#include <algorithm>

namespace kivo::runtime {

bool focus_in_order(const std::vector<Gtk::Widget*>& order, Gtk::DirectionType direction) {
  if (direction != Gtk::DIR_TAB_FORWARD && direction != Gtk::DIR_TAB_BACKWARD)
    return false;
  std::vector<Gtk::Widget*> shown;
  for (Gtk::Widget* widget : order) {
    if (widget != nullptr && widget->get_is_drawable() && widget->is_sensitive())
      shown.push_back(widget);
  }
  if (shown.empty())
    return false;
  if (direction == Gtk::DIR_TAB_BACKWARD)
    std::reverse(shown.begin(), shown.end());
  // The move goes on from the widget that holds the focus; focus coming from
  // elsewhere enters at the first.
  auto* window = dynamic_cast<Gtk::Window*>(shown.front()->get_toplevel());
  Gtk::Widget* focus = window != nullptr ? window->get_focus() : nullptr;
  // Starts at the widget holding the focus, not after it, as it may have children left to visit:
  // with A, B, C and the focus in B, Tab tries B then C, Shift+Tab B then A.
  auto from = std::find_if(shown.begin(), shown.end(), [focus](Gtk::Widget* widget) {
    return focus != nullptr && (focus == widget || focus->is_ancestor(*widget));
  });
  if (from == shown.end())
    from = shown.begin();
  return std::any_of(from, shown.end(),
                     [direction](Gtk::Widget* widget) { return widget->child_focus(direction); });
}

}  // namespace kivo::runtime
