// Stands in for libkivo_app.so in a copy of the bundle: records what its entry
// was given and what the launcher built around it, then closes the window.
#include <gmodule.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/embedder/kivo_app_entry.h"
#include "runtime/services/animation_player.h"
#include "runtime/services/datasheet_printer.h"
#include "runtime/services/service_registry.h"
#include "runtime/services/url_launcher.h"

namespace {

// Whether a library whose file name starts with `name` is loaded.
bool loaded(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  const std::string text((std::istreambuf_iterator<char>(maps)), {});
  return text.find("/" + name) != std::string::npos;
}

}  // namespace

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
  auto& services = kivo::runtime::ServiceRegistry::instance();
  std::fprintf(out, "url_launcher=%d\n", services.get<kivo::runtime::UrlLauncher>() != nullptr);
  // The heavy plug-ins are loaded on first use only.
  std::fprintf(out, "rlottie_before_use=%d\n", loaded("librlottie"));
  std::fprintf(out, "animation_player=%d\n",
               services.get<kivo::runtime::AnimationPlayer>() != nullptr);
  std::fprintf(out, "rlottie_after_use=%d\n", loaded("librlottie"));
  std::fprintf(out, "rsvg_before_use=%d\n", loaded("librsvg"));
  std::fprintf(out, "datasheet_printer=%d\n",
               services.get<kivo::runtime::DatasheetPrinter>() != nullptr);
  std::fprintf(out, "rsvg_after_use=%d\n", loaded("librsvg"));
  std::fclose(out);
  gtk_widget_destroy(GTK_WIDGET(window));
}
