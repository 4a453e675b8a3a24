#include "app/main.h"

#include <glibmm/main.h>
#include <gmodule.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "app/core/global_vars.h"
#include "app/core/preferences.h"
#include "app/core/session.h"
#include "app/main_app.h"
#include "app/ui/icon_font.h"
#include "runtime/embedder/kivo_app_entry.h"
#include "runtime/loop/after_first_frame.h"
#include "runtime/toolkit/desktop_color_scheme.h"

namespace kivo {

namespace {

// The window says why nothing else happens; the terminal gets the same text.
void showRefusal(Gtk::Container& root, const std::string& refusal) {
  g_printerr("%s\n", refusal.c_str());
  auto* label = Gtk::make_managed<Gtk::Label>(refusal);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_max_width_chars(60);
  label->set_hexpand(true);
  label->set_vexpand(true);
  label->set_valign(Gtk::ALIGN_CENTER);
  label->property_margin() = 24;
  root.add(*label);
  label->show();
}

// Opens `queue` after the first frame is drawn (the idle call runs once the
// frame is done), or after half a second when nothing is drawn, as for a
// window that starts minimised. The view's signal and the timer own it.
void openAfterFirstFrame(Gtk::Widget& frame, std::shared_ptr<runtime::AfterFirstFrame> queue) {
  auto release = [queue = std::move(queue)] {
    queue->open();
    return false;
  };
  Glib::signal_timeout().connect(release, 500);
  auto firstDraw = std::make_shared<sigc::connection>();
  *firstDraw = frame.signal_draw().connect(
      [firstDraw, release](const Cairo::RefPtr<Cairo::Context>&) {
        firstDraw->disconnect();
        Glib::signal_idle().connect(release, Glib::PRIORITY_LOW);
        return false;
      },
      false);
}

}  // namespace

void main(Gtk::Container& root) {
  // The environment is read here once; everything after takes its address from the session.
  auto session =
      Session::create(resolveApiAddress(std::getenv("KIVO_API_ADDRESS"), builtInApiAddress()));
  // Refused before anything is sent, the remembered sign-in included.
  if (auto refusal = apiAddressRefusal(session->apiAddress)) {
    showRefusal(root, *refusal);
    return;
  }
  registerIconFont();
  auto desktop = runtime::DesktopColorScheme::instance();
  // The view lives as long as the window; the reference covers a window closed
  // before the store is loaded.
  Glib::RefPtr<Gtk::Container> keep(&root);
  keep->reference();
  Preferences::getInstance([keep, desktop, session](const Preferences::Ptr& preferences) {
    session->themeMode.set(themeModeFromIsDark(preferences->getBool("isDark")));
    // Waiting for the desktop's answer too (bounded) keeps a dark desktop from
    // seeing a light first frame.
    desktop->whenReady([keep, session] {
      // The home's first requests, and the remembered sign-in's call to the
      // Secret Service, go out once its first frame is drawn.
      auto queue = std::make_shared<runtime::AfterFirstFrame>();
      auto* app = Gtk::make_managed<MainApp>(session);
      keep->add(*app);
      app->show();
      openAfterFirstFrame(*app, std::move(queue));
    });
  });
}

}  // namespace kivo

extern "C" G_MODULE_EXPORT void kivo_app_main(const gchar* const*, GtkContainer* root) {
  // The launcher made the GTK objects; gtkmm needs its wrappers set up before
  // it can wrap them.
  Gtk::Main::init_gtkmm_internals();
  kivo::main(*Glib::wrap(root));
}
