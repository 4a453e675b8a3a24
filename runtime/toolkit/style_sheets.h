#pragma once

#include <gdkmm/screen.h>
#include <glibmm/refptr.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace kivo::runtime {

// Every style of the program lives in style sheets of a GResource, each added
// to the screen once when the application starts; no widget brings styles of
// its own. The sheets only name the theme's colours (@primary, @on_surface,
// ...), which ThemeColours defines. Where two sheets set the same property of
// a widget, the one added later wins, so the toolkit's sheet comes first and
// the application's sheet after it.

// The toolkit's sheet, in the runtime's own resource.
inline constexpr const char* kToolkitStyleSheet = "/org/velmora/kivo_runtime/toolkit.css";

// Adds the sheets at `resource_paths` to `screen`, later ones winning over
// earlier ones; a sheet already added to that screen is left where it is.
void add_style_sheets(const Glib::RefPtr<Gdk::Screen>& screen,
                      std::initializer_list<const char*> resource_paths);

// Adds the sheet at `resource_path` to `screen`, as add_style_sheets does.
void add_style_sheet(const Glib::RefPtr<Gdk::Screen>& screen, const char* resource_path);

// Adds the toolkit's sheet to `screen`.
void install_toolkit_style(const Glib::RefPtr<Gdk::Screen>& screen);

// The theme's colours on a screen: one sheet of @define-color rules, replaced
// as a whole on every load, on the screen from the first load for as long as
// this object lives.
class ThemeColours {
 public:
  explicit ThemeColours(Glib::RefPtr<Gdk::Screen> screen);
  ~ThemeColours();
  ThemeColours(const ThemeColours&) = delete;
  ThemeColours& operator=(const ThemeColours&) = delete;

  void load(const std::string& css);
  // Takes the colours off the screen for good (the destructor does too).
  void remove();
  // Leaves them on the screen, as they are, for good.
  void keep();

 private:
  struct Sheet;
  std::unique_ptr<Sheet> sheet_;
};

}  // namespace kivo::runtime
