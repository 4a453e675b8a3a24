#pragma once

#include <gtkmm/container.h>

namespace kivo {

// The application's start: restores the saved theme choice and puts the root
// screen into `root`. Returns before the first screen is shown.
void main(Gtk::Container& root);

}  // namespace kivo
