#pragma once

#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/widget.h>

#include "tests/main_loop.h"

namespace kivo::test {

// Initialises GTK and gtkmm for a test binary run under a display.
inline void init_gtk(int* argc, char*** argv) {
  gtk_init(argc, argv);
  Gtk::Main::init_gtkmm_internals();
}

// Runs the main loop until the widget's window has painted a frame after this
// call and nothing else is pending: layout and drawing are done.
inline bool settle(Gtk::Widget& widget) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
  if (!clock)
    return runUntil([] { return !g_main_context_pending(nullptr); });
  bool painted = false;
  const gulong handler = g_signal_connect_swapped(
      clock, "after-paint", G_CALLBACK(+[](bool* flag) { *flag = true; }), &painted);
  widget.queue_draw();
  const bool ok = runUntil([&] { return painted; });
  g_signal_handler_disconnect(clock, handler);
  while (g_main_context_pending(nullptr))
    g_main_context_iteration(nullptr, FALSE);
  return ok;
}

// Delivers a key press and release to a toplevel as if typed: the focus widget
// sees it first, then the window's key bindings (focus moves) apply.
inline void press_key(Gtk::Widget& toplevel, guint keyval,
                      GdkModifierType state = GdkModifierType(0)) {
  GdkDisplay* display = gtk_widget_get_display(toplevel.gobj());
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel.gobj())));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.state = state;
    GdkKeymapKey* keys = nullptr;
    gint n_keys = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                          &n_keys) &&
        n_keys > 0)
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    gdk_event_set_device(event, keyboard);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

// Delivers a primary-button click at (x, y) of a widget to the topmost window
// under that point, as the windowing system would pick it.
inline void click(Gtk::Widget& widget, int x, int y) {
  GdkWindow* toplevel = gtk_widget_get_window(gtk_widget_get_toplevel(widget.gobj()));
  int root_x = 0;
  int root_y = 0;
  gtk_widget_translate_coordinates(widget.gobj(), gtk_widget_get_toplevel(widget.gobj()), x, y,
                                   &root_x, &root_y);
  GdkWindow* target = toplevel;
  // The deepest visible child window under the point receives the click.
  double child_x = root_x;
  double child_y = root_y;
  for (bool descended = true; descended;) {
    descended = false;
    for (GList* l = gdk_window_peek_children(target); l; l = l->next) {
      auto* child = GDK_WINDOW(l->data);
      if (!gdk_window_is_visible(child))
        continue;
      int cx = 0;
      int cy = 0;
      gdk_window_get_position(child, &cx, &cy);
      const int w = gdk_window_get_width(child);
      const int h = gdk_window_get_height(child);
      if (child_x >= cx && child_y >= cy && child_x < cx + w && child_y < cy + h) {
        target = child;
        child_x -= cx;
        child_y -= cy;
        descended = true;
        break;
      }
    }
  }
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(toplevel)));
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(target));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = child_x;
    event->button.y = child_y;
    event->button.x_root = root_x;
    event->button.y_root = root_y;
    event->button.button = GDK_BUTTON_PRIMARY;
    if (type == GDK_BUTTON_RELEASE)
      event->button.state = GDK_BUTTON1_MASK;
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

}  // namespace kivo::test
