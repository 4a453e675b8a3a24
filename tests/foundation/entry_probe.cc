// Stands in for libkivo_app.so in a copy of the bundle: records what its entry
// was given and what the launcher built around it, then closes the window.
#include <gmodule.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/embedder/kivo_app_entry.h"
#include "runtime/services/service_registry.h"
#include "runtime/services/url_launcher.h"

extern "C" G_MODULE_EXPORT void kivo_app_main(const gchar* const* arguments, GtkContainer* root) {
  FILE* out = std::fopen(std::getenv("KIVO_PROBE_OUTPUT"), "w");
  for (const gchar* const* argument = arguments; *argument != nullptr; ++argument)
    std::fprintf(out, "arg=%s\n", *argument);
  GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(root)));
  gint width = 0;
  gint height = 0;
  gtk_window_get_default_size(window, &width, &height);
  std::fprintf(out, "title=%s\n", gtk_window_get_title(window));
  std::fprintf(out, "titlebar=%d\n", gtk_window_get_titlebar(window) != nullptr);
  std::fprintf(out, "default_size=%dx%d\n", width, height);
  std::fprintf(out, "focus=%d\n", gtk_widget_is_focus(GTK_WIDGET(root)));
  std::fprintf(
      out, "url_launcher=%d\n",
      kivo::runtime::ServiceRegistry::instance().get<kivo::runtime::UrlLauncher>() != nullptr);
  std::fclose(out);
  gtk_widget_destroy(GTK_WIDGET(window));
}
