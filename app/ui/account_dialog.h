#pragma once

#include <gtkmm/widget.h>
#include <sigc++/slot.h>

#include "app/core/session.h"

namespace kivo {

// Shows the signed-in administrator's dialog in the overlay layer of `anchor`'s
// window: a greeting with the user name read from `session`'s token at every
// call (left out when the token has none), Cancel, and Logout, which forgets
// the session's remembered sign-in and calls `updateLoggedIn(false)`. The
// dialog can outlive whoever opened it: `updateLoggedIn` should be tracked.
void showAccountDialog(Gtk::Widget& anchor, Session& session,
                       sigc::slot<void(bool)> updateLoggedIn);

}  // namespace kivo
