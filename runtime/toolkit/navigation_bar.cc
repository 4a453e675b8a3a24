/*
 * Wraps a horizontal row of destinations in a styled box; the default packing lets the row take
 * the bar's full width.
 */
#include "runtime/toolkit/navigation_bar.h"

#include <gtkmm/stylecontext.h>

namespace kivo::runtime {

NavigationBar::NavigationBar(const std::vector<NavigationDestination>& destinations)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      destinations_(Gtk::ORIENTATION_HORIZONTAL, destinations) {
  get_style_context()->add_class("navigation-bar");
  destinations_.set_valign(Gtk::ALIGN_CENTER);
  pack_start(destinations_);
  show_all_children();
}

}  // namespace kivo::runtime
