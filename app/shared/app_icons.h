#pragma once

#include "app/shared/global_vars.h"

// Material Icons code points of the program's own controls (the record types'
// icons live with the records in utils.h). The bundled font has the filled
// style only; where an outlined shape is wanted, the closest outlined glyph is used.
namespace kivo::icons {

inline constexpr char32_t kAdd = 0xE145;               // add
inline constexpr char32_t kBusinessOutlined = 0xF1D0;  // corporate_fare
inline constexpr char32_t kBusiness = 0xE0AF;          // business
inline constexpr char32_t kWorkOutlined = 0xE943;      // work_outline
inline constexpr char32_t kWork = 0xE8F9;              // work
inline constexpr char32_t kDarkMode = 0xE51C;          // dark_mode: a moon
inline constexpr char32_t kLightMode = 0xE518;         // light_mode: a sun
inline constexpr char32_t kSystemMode = 0xE3A9;        // brightness_4: a sun with a crescent
inline constexpr char32_t kDownload = 0xF090;          // download: an arrow onto a line
inline constexpr char32_t kHelp = 0xE887;              // help: a question mark in a circle
inline constexpr char32_t kAccountCircle = 0xE853;     // account_circle
inline constexpr char32_t kLogin = 0xEA77;             // login: an arrow entering a door
inline constexpr char32_t kSearch = 0xE8B6;            // search
inline constexpr char32_t kClose = 0xE5CD;             // close
inline constexpr char32_t kFilterList = 0xE152;        // filter_list

// The theme toggle's icon for a theme mode.
constexpr char32_t themeModeIcon(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::dark:
      return kDarkMode;
    case ThemeMode::light:
      return kLightMode;
    case ThemeMode::system:
      return kSystemMode;
  }
  return kSystemMode;
}

}  // namespace kivo::icons
