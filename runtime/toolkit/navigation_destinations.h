#pragma once

#include <gtkmm/box.h>
#include <sigc++/signal.h>

#include <vector>

#include "runtime/toolkit/navigation_destination.h"

namespace kivo::runtime {

// What the vertical strip and the bottom bar share: a row or column of
// destinations of which one is selected, reporting the user's choice.
class NavigationDestinations : public Gtk::Box {
 public:
  NavigationDestinations(Gtk::Orientation orientation,
                         const std::vector<NavigationDestination>& destinations);

  // Marks `index` as selected; does not emit signal_selected.
  void set_selected(int index);
  [[nodiscard]] int selected() const { return selected_; }
  [[nodiscard]] NavigationDestinationButton& button(int index) { return *buttons_.at(index); }
  [[nodiscard]] int size() const { return static_cast<int>(buttons_.size()); }
  // The user chose a destination (also the one already selected).
  sigc::signal<void(int)>& signal_selected() { return selected_signal_; }

 private:
  std::vector<NavigationDestinationButton*> buttons_;
  int selected_ = -1;
  sigc::signal<void(int)> selected_signal_;
};

}  // namespace kivo::runtime
