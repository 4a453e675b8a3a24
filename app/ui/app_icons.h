#pragma once

#include "app/core/global_vars.h"
#include "app/core/type_icons.h"

// Material Icons code points, drawn from the bundled icon font by the screens
// (those of the record types, shared with the PDF datasheet, are in
// app/core/type_icons.h). The bundled font has the filled style only; where an
// outlined shape is wanted, the closest outlined glyph is used.
namespace kivo::icons {

inline constexpr char32_t kAdd = 0xE145;               // add
inline constexpr char32_t kBusinessOutlined = 0xF1D0;  // corporate_fare
inline constexpr char32_t kWorkOutlined = 0xE943;      // work_outline
inline constexpr char32_t kDarkMode = 0xE51C;          // dark_mode: a moon
inline constexpr char32_t kLightMode = 0xE518;         // light_mode: a sun
inline constexpr char32_t kSystemMode = 0xE3A9;        // brightness_4: a sun with a crescent
inline constexpr char32_t kDownload = 0xF090;          // download: an arrow onto a line
inline constexpr char32_t kHelp = 0xE887;              // help: a question mark in a circle
inline constexpr char32_t kAccountCircle = 0xE853;     // account_circle
inline constexpr char32_t kLogin = 0xEA77;             // login: an arrow entering a door
inline constexpr char32_t kSearch = 0xE8B6;            // search
inline constexpr char32_t kClose = 0xE5CD;             // close
inline constexpr char32_t kFilterList = 0xE152;     // filter_list: three lines of decreasing length
inline constexpr char32_t kLink = 0xE157;           // link
inline constexpr char32_t kPlace = 0xE55F;          // place
inline constexpr char32_t kPhone = 0xE0CD;          // phone
inline constexpr char32_t kEmail = 0xE0BE;          // email
inline constexpr char32_t kPersonOutline = 0xE7FF;  // person_outline
inline constexpr char32_t kFingerprint = 0xE90D;    // fingerprint
inline constexpr char32_t kVisibility = 0xE8F4;     // visibility: an open eye
inline constexpr char32_t kVisibilityOff = 0xE8F5;  // visibility_off: a struck-out eye
inline constexpr char32_t kCheck = 0xE5CA;          // check
inline constexpr char32_t kEdit = 0xE3C9;           // edit: a pencil
inline constexpr char32_t kDelete = 0xE872;         // delete: a waste bin
inline constexpr char32_t kNotes = 0xE26C;          // notes: lines of text
inline constexpr char32_t kAttachMoney = 0xE227;    // attach_money: a dollar sign
inline constexpr char32_t kSave = 0xE161;           // save: a floppy disk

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
