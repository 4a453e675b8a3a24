#include "app/main.h"

#include <gmodule.h>
#include <gtkmm/main.h>

#include "app/main_app.h"
#include "runtime/embedder/kivo_app_entry.h"

namespace kivo {

void main(Gtk::Container& root) {
  auto* app = Gtk::make_managed<MainApp>();
  root.add(*app);
  app->show();
}

}  // namespace kivo

extern "C" G_MODULE_EXPORT void kivo_app_main(const gchar* const*, GtkContainer* root) {
  // The launcher made the GTK objects; gtkmm needs its wrappers set up before
  // it can wrap them.
  Gtk::Main::init_gtkmm_internals();
  kivo::main(*Glib::wrap(root));
}
