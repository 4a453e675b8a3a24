#pragma once

#include <gdk/gdk.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

namespace kivo::runtime::test {

// Initialises GTK and gtkmm on the display for a test program, so that the
// input below reaches its windows; false without a display.
bool init_display(int* argc, char*** argv);

// Moves the pointer to the centre of the screen, where a new display starts it.
// Where it rests decides which widget a new window shows hovered, and which
// window has the keyboard (without a window manager, the one under the
// pointer), so each test starts with it there rather than wherever the test
// before it clicked. The test windows, placed at the screen's top-left corner,
// reach past the centre.
void park_pointer();

// Runs the main loop until nothing is pending (X events included) and every
// shown window has drawn a frame; false when a window drew none in time.
bool pump();

// Real X input through the display: the window's own event routing decides
// which widget gets it. (x, y) are relative to `widget`.
void click_at(Gtk::Widget& widget, int x, int y);
void click(Gtk::Widget& widget);
// A key typed into the window: the focus widget sees it first, then the
// window's key bindings (focus moves) apply.
void press_key(Gtk::Window& window, guint keyval, GdkModifierType modifiers = GdkModifierType(0));

// The window position of `widget`'s top-left corner.
Gdk::Rectangle window_rect(Gtk::Widget& widget);

}  // namespace kivo::runtime::test
