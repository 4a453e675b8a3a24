#pragma once

#include <gtkmm/widget.h>

namespace kivo {

// What the about dialog shows and opens.
inline constexpr const char* kRepositoryAddress = "https://git.velmora.example/velmora/velmora";
inline constexpr const char* kContactEmail = "careers@velmora.example";

// Shows the about dialog in the overlay layer of `anchor`'s window: the welcome
// text, the repository's address and the contact address, each opened by a
// click (or Enter) through the contact actions.
void showAboutDialog(Gtk::Widget& anchor);

}  // namespace kivo
