#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/widget.h>

#include <memory>

namespace kivo {

// What both overviews show while their first result is on its way: the
// shared loading indicator, centred in the page.
std::unique_ptr<Gtk::Widget> overviewLoadingView();

// A text centred on the page, for failures that offer no retry.
std::unique_ptr<Gtk::Widget> overviewCentredText(const Glib::ustring& text);

}  // namespace kivo
