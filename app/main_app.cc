/*
 * Builds the root frame of the program and keeps its colours in step with the theme mode. The
 * constructor puts the first screen on the navigator, connects _build to both the session's mode
 * and the desktop's preference, then runs _build once itself. A toggle does not touch the colours
 * directly: _switchTheme sets the session's mode, whose change signal leads back to _build, which
 * picks one of the two palettes and hands it to the applier. The desktop's preference counts only
 * in system mode.
 */
#include "app/main_app.h"

#include <utility>

#include "app/core/preferences.h"
#include "app/home.h"
#include "app/ui/app_style.h"

namespace kivo {

using runtime::Brightness;
using runtime::Color;
using runtime::Theme;

Theme lightTheme() {
  Theme theme;
  theme.brightness = Brightness::light;
  theme.primary = Color::rgb(0x1976D2);
  theme.on_primary = Color::rgb(0xFFFFFF);
  theme.primary_text = Color::rgb(0x1562AF);
  theme.secondary = Color::rgb(0x64B5F6);
  theme.on_secondary = Color::rgb(0x000000);
  theme.tertiary = Color::rgb(0x4CAF50);
  theme.error = Color::rgb(0xB00020);
  theme.on_error = Color::rgb(0xFFFFFF);
  theme.surface = Color::rgb(0xF5F5F5);
  theme.on_surface = Color::rgb(0x000000);
  theme.surface_container = Color::rgb(0xEEEEEE);
  theme.background = Color::rgb(0xFFFFFF);
  theme.on_background = Color::rgb(0x000000);
  theme.page_background = Color::rgb(0xE0E0E0);
  theme.icon = Color::rgb(0x000000);
  // The fill is translucent, so its final shade depends on what lies beneath: over the surface
  // 0xF5F5F5 it comes to about 0xDFDFDF.
  theme.text_field_fill = Color::rgb(0x9E9E9E, 0.25);
  theme.text_field_label = Color::rgb(0x616161);
  // #1976D2 gives 3.5:1 on the fill; the shade of the primary text passes.
  theme.text_field_focused_label = theme.primary_text;
  theme.link = Color::rgb(0x1565C0);
  return theme;
}

// Shares its primary and on_primary with the light theme, so filled controls look alike in both.
// The shade for text moves instead: 0x1562AF on light backgrounds, the paler 0x5A9DDF on dark
// ones.
Theme darkTheme() {
  Theme theme;
  theme.brightness = Brightness::dark;
  theme.primary = Color::rgb(0x1976D2);
  theme.on_primary = Color::rgb(0xFFFFFF);
  theme.primary_text = Color::rgb(0x5A9DDF);
  theme.secondary = Color::rgb(0x0D47A1);
  theme.on_secondary = Color::rgb(0xFFFFFF);
  theme.tertiary = Color::rgb(0x1B5E20);
  theme.error = Color::rgb(0xCF6679);
  theme.on_error = Color::rgb(0x000000);
  theme.surface = Color::rgb(0x1F1F1F);
  theme.on_surface = Color::rgb(0xFFFFFF);
  theme.surface_container = Color::rgb(0x2E2E2E);
  theme.background = Color::rgb(0x121212);
  theme.on_background = Color::rgb(0xFFFFFF);
  theme.page_background = Color::rgb(0x121212);
  theme.icon = Color::rgb(0xFFFFFF);
  theme.text_field_fill = Color::rgb(0x9E9E9E, 0.10);
  theme.text_field_label = Color::rgb(0x9E9E9E);
  // #1976D2 gives 3.0:1 on the fill; the shade of the primary text passes.
  theme.text_field_focused_label = theme.primary_text;
  theme.link = Color::rgb(0x2196F3);
  return theme;
}

ThemeMode themeModeFromIsDark(std::optional<bool> isDark) {
  if (!isDark)
    return ThemeMode::system;
  return *isDark ? ThemeMode::dark : ThemeMode::light;
}

// In system mode the desktop decides what is on screen: with a dark desktop the first toggle gives
// light, the next one dark. From then on desktopPrefersDark no longer affects the result.
ThemeMode toggledThemeMode(ThemeMode current, bool desktopPrefersDark) {
  switch (current) {
    case ThemeMode::system:
      return desktopPrefersDark ? ThemeMode::light : ThemeMode::dark;
    case ThemeMode::light:
      return ThemeMode::dark;
    case ThemeMode::dark:
      return ThemeMode::light;
  }
  return ThemeMode::light;
}

MainApp::MainApp(std::shared_ptr<Session> session, std::optional<HomePage> initialPage,
                 std::shared_ptr<runtime::DesktopColorScheme> desktop,
                 std::chrono::milliseconds themeChangeDuration)
    : SessionScope(std::move(session)),
      initialPage_(initialPage),
      desktop_(std::move(desktop)),
      themeChangeDuration_(themeChangeDuration),
      applier_(Gdk::Screen::get_default(), *this) {
  get_style_context()->add_class("kivo-frame");
  set_hexpand(true);
  set_vexpand(true);
  installAppStyle(get_screen());
  layer_.add(navigator_);
  pack_start(layer_, Gtk::PACK_EXPAND_WIDGET);
  // Home lives as long as this frame; a theme change re-applies colours only,
  // so it keeps its page, filters and loaded data.
  navigator_.push(std::make_unique<Home>(
      this->session(), [this] { _switchTheme(); }, initialPage_,
      HomeOperations::of(this->session())));
  navigator_.show();
  layer_.show();

  this->session().themeMode.signal_changed().connect(sigc::mem_fun(*this, &MainApp::_build));
  desktop_->signal_changed().connect(sigc::mem_fun(*this, &MainApp::_build));
  _build();
}

void MainApp::_build() {
  bool dark = false;
  switch (session().themeMode.value()) {
    case ThemeMode::system:
      dark = desktop_->prefersDark();
      break;
    case ThemeMode::light:
      break;
    case ThemeMode::dark:
      dark = true;
      break;
  }
  // The first build shows its theme at once; later ones change over time.
  applier_.apply(dark ? darkTheme() : lightTheme(),
                 built_ ? themeChangeDuration_ : std::chrono::milliseconds{});
  // Set after apply has read it, so the first call passes a duration of zero and later calls pass
  // themeChangeDuration_.
  built_ = true;
}

void MainApp::_switchTheme() {
  // Needs nothing of this screen once the store is open: the mode's change
  // signal rebuilds whatever root screens of the session exist by then.
  Preferences::getInstance([session = session().shared_from_this(),
                            desktop = desktop_](const Preferences::Ptr& preferences) {
    // The mode is read when the store is ready, not when the toggle was pressed, so two presses
    // waiting for the store still flip twice, for example light to dark to light.
    const ThemeMode mode = toggledThemeMode(session->themeMode.value(), desktop->prefersDark());
    session->themeMode.set(mode);
    // A toggle never yields system, so one bool holds the whole choice: true for dark, false for
    // light. themeModeFromIsDark turns it back into a mode.
    preferences->setBool("isDark", mode == ThemeMode::dark);
  });
}

}  // namespace kivo
