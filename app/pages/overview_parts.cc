#include "app/pages/overview_parts.h"

#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

namespace kivo {

std::unique_ptr<Gtk::Widget> overviewLoadingView() {
  auto spinner = std::make_unique<Gtk::Spinner>();
  spinner->set_size_request(75, 75);
  spinner->property_margin() = 8;
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  spinner->set_vexpand(true);
  spinner->start();
  spinner->show();
  return spinner;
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
