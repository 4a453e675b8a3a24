#pragma once

// Paths of the application's assets in its GResource (compiled into
// libkivo_app.so from assets/).
namespace kivo::resources {

inline constexpr const char* kPdfLogo = "/org/velmora/kivo_ui/assets/Quorrel.svg";
// Already at the navigation strip's size (56 pixels).
inline constexpr const char* kNavigationLogo = "/org/velmora/kivo_ui/assets/NavigationLogo56.png";
inline constexpr const char* kIconFont = "/org/velmora/kivo_ui/assets/MaterialIcons-Regular.ttf";
inline constexpr const char* kAppStyleSheet = "/org/velmora/kivo_ui/app.css";

}  // namespace kivo::resources
