#pragma once

#include <gtkmm/box.h>

namespace kivo {

// The root screen.
class MainApp : public Gtk::Box {
 public:
  MainApp();

 private:
  Gtk::Box page_;
};

}  // namespace kivo
