/*
 * Builds one button per destination and keeps a single index as the selection, which clicks and
 * outside callers both change through set_selected().
 */
#include "runtime/toolkit/navigation_destinations.h"

namespace kivo::runtime {

NavigationDestinations::NavigationDestinations(
    Gtk::Orientation orientation, const std::vector<NavigationDestination>& destinations)
    : Gtk::Box(orientation, orientation == Gtk::ORIENTATION_VERTICAL ? 12 : 0) {
  // Side by side, every destination takes an equal share of the bar.
  set_homogeneous(orientation == Gtk::ORIENTATION_HORIZONTAL);
  for (std::size_t i = 0; i < destinations.size(); ++i) {
    auto* button = Gtk::make_managed<NavigationDestinationButton>(destinations[i]);
    const int index = static_cast<int>(i);
    // The selection is updated before the signal goes out, so a handler that reads selected()
    // already sees the new index.
    button->signal_clicked().connect([this, index] {
      set_selected(index);
      selected_signal_.emit(index);
    });
    pack_start(*button, orientation == Gtk::ORIENTATION_HORIZONTAL ? Gtk::PACK_EXPAND_WIDGET
                                                                   : Gtk::PACK_SHRINK);
    button->show();
    buttons_.push_back(button);
  }
}

// An index that matches no button, such as -1, is stored and leaves every button unselected.
void NavigationDestinations::set_selected(int index) {
  selected_ = index;
  for (int i = 0; i < size(); ++i)
    buttons_[i]->set_selected(i == index);
}

}  // namespace kivo::runtime
