// Stands in for libkivo_app.so in a copy of the bundle: records what its entry
// was given and what the launcher built around it, hosts a screen in the view
// and records where Tab takes the focus, then closes the window.
#include <gdk/gdkkeysyms.h>
#include <gmodule.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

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
#include "runtime/toolkit/scaffold.h"
#include "tests/toolkit/simulated_input.h"

namespace {

// Whether a library whose file name starts with `name` is loaded.
bool loaded(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  const std::string text((std::istreambuf_iterator<char>(maps)), {});
  return text.find("/" + name) != std::string::npos;
}

const char* focus_name(GtkWindow* window) {
  GtkWidget* focus = gtk_window_get_focus(window);
  return focus == nullptr ? "none" : gtk_widget_get_name(focus);
}

// A screen as the application builds them: two actions in the top bar above a
// field in the body. Tab must reach each of them in that order and wrap around.
void record_tab_order(FILE* out, GtkContainer* root) {
  Gtk::Main::init_gtkmm_internals();
  auto* screen = Gtk::make_managed<kivo::runtime::Scaffold>("Probe");
  for (const char* name : {"edit", "delete"}) {
    auto* action = Gtk::make_managed<Gtk::Button>(name);
    action->set_name(name);
    screen->add_action(*action);
  }
  auto* field = Gtk::make_managed<Gtk::Entry>();
  field->set_name("field");
  screen->set_body(*field);
  Glib::wrap(root)->add(*screen);
  screen->show_all();
  auto* window = Glib::wrap(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(root))));
  kivo::runtime::test::pump();
  gtk_widget_grab_focus(GTK_WIDGET(root));
  std::fprintf(out, "grab_focus=%s\n", focus_name(window->gobj()));
  for (int press = 0; press < 3; ++press) {
    kivo::runtime::test::press_key(*window, GDK_KEY_Tab);
    std::fprintf(out, "tab=%s\n", focus_name(window->gobj()));
  }
  kivo::runtime::test::press_key(*window, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  std::fprintf(out, "shift_tab=%s\n", focus_name(window->gobj()));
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
  // The view is no focus target of its own: it only hosts the screens.
  std::fprintf(out, "view_focusable=%d\n", gtk_widget_get_can_focus(GTK_WIDGET(root)));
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
  record_tab_order(out, root);
  std::fclose(out);
  gtk_widget_destroy(GTK_WIDGET(window));
}
