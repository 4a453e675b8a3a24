#include "app/pages/overview_parts.h"

#include <gtkmm/label.h>

#include "runtime/toolkit/loading_indicator.h"

namespace kivo {

std::unique_ptr<Gtk::Widget> overviewLoadingView() {
  auto indicator = std::make_unique<runtime::LoadingIndicator>();
  // The page's body below the top bar is the space it is centred in.
  indicator->set_vexpand(true);
  indicator->show();
  return indicator;
}

std::unique_ptr<Gtk::Widget> overviewCentredText(const Glib::ustring& text) {
  auto label = std::make_unique<Gtk::Label>(text);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_halign(Gtk::ALIGN_CENTER);
  label->set_valign(Gtk::ALIGN_CENTER);
  label->set_vexpand(true);
  label->property_margin() = 16;
  label->show();
  return label;
}

}  // namespace kivo
