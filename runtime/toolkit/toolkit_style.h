#pragma once

#include <gdkmm/screen.h>
#include <glibmm/refptr.h>

namespace kivo::runtime {

// The style sheet of the toolkit's widgets. It only names the theme's colours
// (@primary, @on_surface, ...); the theme defines them in its own provider.
const char* toolkit_css();

// Adds the toolkit's style sheet to `screen` once; later calls do nothing.
void install_toolkit_style(const Glib::RefPtr<Gdk::Screen>& screen);

}  // namespace kivo::runtime
