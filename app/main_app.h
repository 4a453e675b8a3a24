#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "app/core/global_vars.h"
#include "app/core/home_page.h"
#include "app/ui/session_scope.h"
#include "app/ui/shortcuts_window.h"
#include "runtime/toolkit/desktop_color_scheme.h"
#include "runtime/toolkit/navigator.h"
#include "runtime/toolkit/overlay_layer.h"
#include "runtime/toolkit/theme.h"

namespace kivo {

// The two themes of the program.
runtime::Theme lightTheme();
runtime::Theme darkTheme();

// The mode a start begins with: the stored "isDark" choice, else the desktop's.
ThemeMode themeModeFromIsDark(std::optional<bool> isDark);

// The mode after a toggle: always the opposite of what is shown, never system.
ThemeMode toggledThemeMode(ThemeMode current, bool desktopPrefersDark);

// The root screen: owns the session (the session of every screen inside it),
// applies the theme of its theme mode (following the desktop in `system`
// mode) and holds the first screen.
class MainApp : public SessionScope {
 public:
  static constexpr std::chrono::milliseconds kThemeChangeDuration{200};

  // `initialPage`: the page the home screen shows first (absent: the
  // businesses).
  explicit MainApp(std::shared_ptr<Session> session,
                   std::optional<HomePage> initialPage = std::nullopt,
                   std::shared_ptr<runtime::DesktopColorScheme> desktop =
                       runtime::DesktopColorScheme::instance(),
                   std::chrono::milliseconds themeChangeDuration = kThemeChangeDuration);

  // The theme toggle: flips between light and dark and stores the choice.
  void _switchTheme();

  [[nodiscard]] std::optional<HomePage> initialPage() const { return initialPage_; }
  // The theme the current mode asks for (the colours on screen reach it at the
  // end of a change).
  [[nodiscard]] const runtime::Theme& theme() const { return applier_.target(); }

 private:
  // Re-applies the theme for the current mode; the first screen keeps its state.
  void _build();

  std::optional<HomePage> initialPage_;
  std::shared_ptr<runtime::DesktopColorScheme> desktop_;
  std::chrono::milliseconds themeChangeDuration_;
  runtime::ThemeApplier applier_;
  bool built_ = false;
  // Dialogs and message bars over the stack of screens, whose first is Home.
  runtime::OverlayLayer layer_;
  runtime::Navigator navigator_;
  GlobalShortcuts shortcuts_{*this};
};

}  // namespace kivo
