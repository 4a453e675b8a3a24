#pragma once

#include <gtkmm/widget.h>

#include <optional>
#include <string>
#include <string_view>

#include "app/core/contact_uris.h"

namespace kivo {

// The actions. Each hands its URI to the URL launcher service and returns at
// once; the outcome is not examined. `anchor` is any widget of the window
// whose overlay layer shows the dialog.
void showCallOrTextDialog(Gtk::Widget& anchor, const std::optional<std::string>& contactName,
                          const std::string& contactPhone);
void openEmail(std::string_view address);
void openMapSearch(std::string_view text);
void openWebsite(std::string_view address);

}  // namespace kivo
