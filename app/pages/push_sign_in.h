#pragma once

#include <gtkmm/widget.h>
#include <sigc++/slot.h>

#include "app/core/session.h"

namespace kivo {

// Pushes the sign-in screen of `session` onto the navigator of `anchor`'s
// window; a successful sign-in is reported to `updateLoggedIn` (tracked by its
// owner).
void pushSignInPage(Gtk::Widget& anchor, Session& session, sigc::slot<void(bool)> updateLoggedIn);

}  // namespace kivo
