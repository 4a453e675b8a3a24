#pragma once

#include <gtkmm/widget.h>
#include <sigc++/slot.h>

namespace kivo {

// Shows the signed-in administrator's dialog in the overlay layer of `anchor`'s
// window: a greeting with the user name read from the session's token at
// every call (left out when the token has none), Cancel, and Logout, which
// forgets the remembered sign-in and calls `updateLoggedIn(false)`. The
// dialog can outlive whoever opened it: `updateLoggedIn` should be tracked.
void showAccountDialog(Gtk::Widget& anchor, sigc::slot<void(bool)> updateLoggedIn);

}  // namespace kivo
