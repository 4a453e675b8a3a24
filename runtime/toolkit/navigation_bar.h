#pragma once

#include <gtkmm/box.h>

#include <vector>

#include "runtime/toolkit/navigation_destinations.h"

namespace kivo::runtime {

// The bottom navigation bar of narrow windows: the destinations side by side.
class NavigationBar : public Gtk::Box {
 public:
  explicit NavigationBar(const std::vector<NavigationDestination>& destinations);

  [[nodiscard]] NavigationDestinations& destinations() { return destinations_; }

 private:
  NavigationDestinations destinations_;
};

}  // namespace kivo::runtime
