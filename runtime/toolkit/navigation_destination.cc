#include "runtime/toolkit/navigation_destination.h"

#include <gtkmm/stylecontext.h>

namespace kivo::runtime {

NavigationDestinationButton::NavigationDestinationButton(const NavigationDestination& destination)
    : destination_(destination), icon_(destination.icon), label_(destination.label) {
  get_style_context()->add_class("navigation-destination");
  set_relief(Gtk::RELIEF_NONE);
  indicator_.get_style_context()->add_class("navigation-indicator");
  indicator_.set_halign(Gtk::ALIGN_CENTER);
  icon_.set_valign(Gtk::ALIGN_CENTER);
  // Centred in the indicator; expanding would widen the whole strip.
  indicator_.set_center_widget(icon_);
  label_.get_style_context()->add_class("navigation-label");
  layout_.pack_start(indicator_, Gtk::PACK_SHRINK);
  layout_.pack_start(label_, Gtk::PACK_SHRINK);
  add(layout_);
  show_all_children();
  // Named by its label, not by the first label inside it (the icon glyph).
  get_accessible()->set_name(destination.label);
}

void NavigationDestinationButton::set_selected(bool selected) {
  selected_ = selected;
  icon_.set_codepoint(selected ? destination_.selected_icon : destination_.icon);
  if (selected)
    get_style_context()->add_class("selected");
  else
    get_style_context()->remove_class("selected");
}

}  // namespace kivo::runtime
