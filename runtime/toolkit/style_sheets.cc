#include "runtime/toolkit/style_sheets.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kivo::runtime {
namespace {

// A mistake in one of our own sheets is a bug in the program: said loudly
// with its place, not left to the desktop theme's silence.
void reportParsingErrors(const Glib::RefPtr<Gtk::CssProvider>& provider) {
  provider->signal_parsing_error().connect(
      [](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& error) {
        const auto file = section->get_file();
        g_critical("style sheet %s, line %u: %s", file ? file->get_uri().c_str() : "(text)",
                   section->get_start_line() + 1, error.what().c_str());
      });
}

}  // namespace

void add_style_sheet(const Glib::RefPtr<Gdk::Screen>& screen, const char* resource_path) {
  // Sheets stay for the life of the process, like the screen they style.
  static std::set<std::pair<GdkScreen*, std::string>> added;
  static std::vector<Glib::RefPtr<Gtk::CssProvider>> providers;
  if (!screen || !added.emplace(screen->gobj(), resource_path).second)
    return;
  auto provider = Gtk::CssProvider::create();
  reportParsingErrors(provider);
  provider->load_from_resource(resource_path);
  Gtk::StyleContext::add_provider_for_screen(screen, provider,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  providers.push_back(std::move(provider));
}

void install_toolkit_style(const Glib::RefPtr<Gdk::Screen>& screen) {
  add_style_sheet(screen, kToolkitStyleSheet);
}

struct ThemeColours::Sheet {
  Glib::RefPtr<Gdk::Screen> screen;
  Glib::RefPtr<Gtk::CssProvider> provider = Gtk::CssProvider::create();
};

ThemeColours::ThemeColours(Glib::RefPtr<Gdk::Screen> screen)
    : sheet_(std::make_unique<Sheet>(Sheet{std::move(screen)})) {
  reportParsingErrors(sheet_->provider);
  Gtk::StyleContext::add_provider_for_screen(sheet_->screen, sheet_->provider,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

ThemeColours::~ThemeColours() {
  Gtk::StyleContext::remove_provider_for_screen(sheet_->screen, sheet_->provider);
}

void ThemeColours::load(const std::string& css) {
  sheet_->provider->load_from_data(css);
}

}  // namespace kivo::runtime
