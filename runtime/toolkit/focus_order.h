#pragma once

#include <gtkmm/widget.h>

#include <vector>

namespace kivo::runtime {

// Moves the focus on with Tab or Shift+Tab through `order`, top to bottom as
// the screen shows them, the way GTK moves it through a container's children.
// GTK sorts those by their places, each in its own GdkWindow: an overlay's
// floating child, placed in a window of its own, then comes before everything
// under it, and a top bar's controls follow a pixel's difference in height.
// Unshown widgets are passed over; null ones are allowed. Returns false, as a
// container does, when the focus has to leave them: the caller then hands it
// to whatever comes next. Other directions are not handled (false).
bool focus_in_order(const std::vector<Gtk::Widget*>& order, Gtk::DirectionType direction);

}  // namespace kivo::runtime
