// The one symbol the application library exports for the view to call.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

// The view looks the entry up under this name in the application library.
#define KIVO_APP_ENTRY_SYMBOL "kivo_app_main"

// Called once on the UI thread, on the main loop's first idle after the view was
// created, so every plug-in the launcher registers right after creating the view
// is registered by then. `arguments` is the project's null-terminated argument
// vector (the command line without the program name), owned by the view for its
// lifetime. `root` is the view: the application adds its screens to it.
typedef void (*KivoAppEntry)(const gchar* const* arguments, GtkContainer* root);

G_END_DECLS
