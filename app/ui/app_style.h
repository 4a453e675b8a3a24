#pragma once

#include <gdkmm/screen.h>
#include <glibmm/refptr.h>

namespace kivo {

// Adds the program's style sheets to `screen`: the toolkit's, then the
// application's (app.css in the assets), which wins where both style a widget.
// Called once when the application starts, before any screen is built, and by
// tests that build screens without the application.
void installAppStyle(const Glib::RefPtr<Gdk::Screen>& screen);

}  // namespace kivo
