#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "runtime/toolkit/icon.h"

namespace kivo::runtime {

// One destination of a navigation strip or bar.
struct NavigationDestination {
  char32_t icon;
  char32_t selected_icon;
  Glib::ustring label;
};

// The button of one destination: its icon inside the indicator (tinted with
// the primary colour at 50 % while selected), its label below.
class NavigationDestinationButton : public Gtk::Button {
 public:
  explicit NavigationDestinationButton(const NavigationDestination& destination);

  void set_selected(bool selected);
  [[nodiscard]] bool selected() const { return selected_; }
  [[nodiscard]] Gtk::Widget& indicator() { return indicator_; }
  [[nodiscard]] Icon& icon() { return icon_; }

 private:
  NavigationDestination destination_;
  Gtk::Box layout_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Box indicator_{Gtk::ORIENTATION_HORIZONTAL};
  Icon icon_;
  Gtk::Label label_;
  bool selected_ = false;
};

}  // namespace kivo::runtime
