#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

MyApplication* my_application_new(void);

// What kind of screen the window opens on, for the choice of title decoration.
typedef enum {
  MY_APPLICATION_SCREEN_NONE,
  MY_APPLICATION_SCREEN_X11,
  MY_APPLICATION_SCREEN_OTHER,  // Wayland, Broadway, ...
} MyApplicationScreenKind;

// A header bar everywhere except on an X11 screen whose window manager is not
// "GNOME Shell" (a missing name counts as not GNOME Shell): other X11 window
// managers draw their own title bar, and a second one inside would be doubled.
gboolean my_application_use_header_bar(MyApplicationScreenKind screen_kind,
                                       const gchar* window_manager_name);

G_END_DECLS
