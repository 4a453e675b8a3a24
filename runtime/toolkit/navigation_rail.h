#pragma once

#include <gtkmm/box.h>

#include <vector>

#include "runtime/toolkit/navigation_destinations.h"

namespace kivo::runtime {

// The vertical navigation strip of wide windows: a slot at the top (logo, add
// button), the destinations, and a slot at the bottom (theme toggle).
class NavigationRail : public Gtk::Box {
 public:
  explicit NavigationRail(const std::vector<NavigationDestination>& destinations);

  [[nodiscard]] NavigationDestinations& destinations() { return destinations_; }
  // The slots are boxes: add, remove and show their children as they change.
  [[nodiscard]] Gtk::Box& leading() { return leading_; }
  [[nodiscard]] Gtk::Box& trailing() { return trailing_; }

 private:
  Gtk::Box leading_{Gtk::ORIENTATION_VERTICAL, 8};
  NavigationDestinations destinations_;
  Gtk::Box trailing_{Gtk::ORIENTATION_VERTICAL, 8};
};

}  // namespace kivo::runtime
