/*
 * Stacks a leading slot and the destinations from the top and pins a trailing slot to the bottom.
 */
#include "runtime/toolkit/navigation_rail.h"

#include <gtkmm/stylecontext.h>

namespace kivo::runtime {

NavigationRail::NavigationRail(const std::vector<NavigationDestination>& destinations)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      destinations_(Gtk::ORIENTATION_VERTICAL, destinations) {
  get_style_context()->add_class("navigation-rail");
  leading_.set_halign(Gtk::ALIGN_CENTER);
  trailing_.set_halign(Gtk::ALIGN_CENTER);
  trailing_.set_margin_bottom(8);
  pack_start(leading_, Gtk::PACK_SHRINK);
  pack_start(destinations_, Gtk::PACK_SHRINK);
  // Packed from the end, so spare height falls between the destinations and this slot.
  pack_end(trailing_, Gtk::PACK_SHRINK);
  show_all_children();
}

}  // namespace kivo::runtime
