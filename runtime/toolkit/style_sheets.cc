#include "runtime/toolkit/style_sheets.h"

#include <giomm/resource.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kivo::runtime {
namespace {

// Where each sheet of a joined text begins: its first line (from 0) and its
// resource path.
using SheetStarts = std::vector<std::pair<unsigned, std::string>>;

// A mistake in one of our own sheets is a bug in the program: said loudly
// with its place, not left to the desktop theme's silence. Sheets joined into
// one text are told apart by their first lines.
void reportParsingErrors(const Glib::RefPtr<Gtk::CssProvider>& provider, SheetStarts starts = {}) {
  provider->signal_parsing_error().connect(
      [starts = std::move(starts)](const Glib::RefPtr<const Gtk::CssSection>& section,
                                   const Glib::Error& error) {
        unsigned line = section->get_start_line();
        std::string sheet = "(text)";
        for (const auto& [first_line, path] : starts) {
          if (line < first_line)
            break;
          sheet = "resource://" + path;
          line = section->get_start_line() - first_line;
        }
        g_critical("style sheet %s, line %u: %s", sheet.c_str(), line + 1, error.what().c_str());
      });
}

}  // namespace

void add_style_sheets(const Glib::RefPtr<Gdk::Screen>& screen,
                      std::initializer_list<const char*> resource_paths) {
  // Sheets stay for the life of the process, like the screen they style.
  static std::set<std::pair<GdkScreen*, std::string>> added;
  static std::vector<Glib::RefPtr<Gtk::CssProvider>> providers;
  if (!screen)
    return;
  // Every provider added to a screen makes GTK work out the style of every
  // widget on it again, so the sheets go in as one provider, their texts
  // joined in order.
  std::string joined;
  SheetStarts starts;
  unsigned lines = 0;
  for (const char* path : resource_paths) {
    if (!added.emplace(screen->gobj(), path).second)
      continue;
    gsize size = 0;
    const auto bytes = Gio::Resource::lookup_data_global(path);
    const auto* text = static_cast<const char*>(bytes->get_data(size));
    starts.emplace_back(lines, path);
    joined.append(text, size);
    if (size == 0 || text[size - 1] != '\n')
      joined += '\n';
    lines += static_cast<unsigned>(std::count(text, text + size, '\n')) +
             (size == 0 || text[size - 1] != '\n' ? 1 : 0);
  }
  if (starts.empty())
    return;
  auto provider = Gtk::CssProvider::create();
  reportParsingErrors(provider, std::move(starts));
  provider->load_from_data(joined);
  Gtk::StyleContext::add_provider_for_screen(screen, provider,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  providers.push_back(std::move(provider));
}

void add_style_sheet(const Glib::RefPtr<Gdk::Screen>& screen, const char* resource_path) {
  add_style_sheets(screen, {resource_path});
}

void install_toolkit_style(const Glib::RefPtr<Gdk::Screen>& screen) {
  add_style_sheet(screen, kToolkitStyleSheet);
}

struct ThemeColours::Sheet {
  Glib::RefPtr<Gdk::Screen> screen;
  Glib::RefPtr<Gtk::CssProvider> provider = Gtk::CssProvider::create();
  bool added = false;
  bool removed = false;
};

ThemeColours::ThemeColours(Glib::RefPtr<Gdk::Screen> screen)
    : sheet_(std::make_unique<Sheet>(Sheet{std::move(screen)})) {
  reportParsingErrors(sheet_->provider);
}

ThemeColours::~ThemeColours() {
  remove();
}

void ThemeColours::remove() {
  if (sheet_->added && !sheet_->removed)
    Gtk::StyleContext::remove_provider_for_screen(sheet_->screen, sheet_->provider);
  sheet_->removed = true;
}

void ThemeColours::keep() {
  sheet_->removed = true;
}

void ThemeColours::load(const std::string& css) {
  sheet_->provider->load_from_data(css);
  // Added with its first colours: an empty sheet added first would make GTK
  // restyle every widget once for nothing.
  if (!sheet_->added && !sheet_->removed) {
    Gtk::StyleContext::add_provider_for_screen(sheet_->screen, sheet_->provider,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    sheet_->added = true;
  }
}

}  // namespace kivo::runtime
