#pragma once

#include "app/core/global_vars.h"
#include "app/core/utils.h"

// Material Icons code points, drawn from the bundled icon font by every screen
// and by the PDF datasheet. The bundled font has the filled style only; where an
// outlined shape is wanted, the closest outlined glyph is used.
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

// Record types.
inline constexpr char32_t kRestaurant = 0xE56C;    // restaurant
inline constexpr char32_t kStore = 0xE8D1;         // store
inline constexpr char32_t kForest = 0xEA99;        // forest
inline constexpr char32_t kFactory = 0xEBBC;       // factory
inline constexpr char32_t kLiveTv = 0xE639;        // live_tv
inline constexpr char32_t kShoppingBag = 0xF1CC;   // shopping_bag
inline constexpr char32_t kSupportAgent = 0xF0E2;  // support_agent
inline constexpr char32_t kSchool = 0xE80C;        // school
inline constexpr char32_t kHandyman = 0xF10B;      // handyman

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

namespace kivo {

constexpr char32_t businessTypeIcon(BusinessType type) {
  switch (type) {
    case BusinessType::food:
      return icons::kRestaurant;
    case BusinessType::shop:
      return icons::kStore;
    case BusinessType::outdoors:
      return icons::kForest;
    case BusinessType::manufacturing:
      return icons::kFactory;
    case BusinessType::entertainment:
      return icons::kLiveTv;
    case BusinessType::other:
      return icons::kBusiness;
  }
  return icons::kBusiness;
}

constexpr char32_t jobTypeIcon(JobType type) {
  switch (type) {
    case JobType::retail:
      return icons::kShoppingBag;
    case JobType::customerService:
      return icons::kSupportAgent;
    case JobType::foodService:
      return icons::kRestaurant;
    case JobType::education:
      return icons::kSchool;
    case JobType::maintenance:
      return icons::kHandyman;
    case JobType::manufacturing:
      return icons::kFactory;
    case JobType::other:
      return icons::kWork;
  }
  return icons::kWork;
}

}  // namespace kivo
