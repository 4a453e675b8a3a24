#pragma once

#include "app/core/records.h"

// The Material Icons code points of the record types, one table for the screens
// (section headers, stand-ins for logos) and the PDF datasheet. The two differ in
// one glyph only: a shop is "store" on the screens and "storefront" on paper.
namespace kivo::icons {

inline constexpr char32_t kBusiness = 0xE0AF;      // business: an office building
inline constexpr char32_t kWork = 0xE8F9;          // work: a briefcase
inline constexpr char32_t kRestaurant = 0xE56C;    // restaurant: a fork and a knife
inline constexpr char32_t kStore = 0xE8D1;         // store: a shop front
inline constexpr char32_t kStorefront = 0xEA12;    // storefront: a shop front with an awning
inline constexpr char32_t kForest = 0xEA99;        // forest
inline constexpr char32_t kFactory = 0xEBBC;       // factory
inline constexpr char32_t kLiveTv = 0xE639;        // live_tv: a television set
inline constexpr char32_t kShoppingBag = 0xF1CC;   // shopping_bag
inline constexpr char32_t kSupportAgent = 0xF0E2;  // support_agent: a person with a headset
inline constexpr char32_t kSchool = 0xE80C;        // school: a graduation cap
inline constexpr char32_t kHandyman = 0xF10B;      // handyman: a hammer and a screwdriver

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

// The datasheet's glyph of a business type: the screens' but for a shop.
constexpr char32_t getPwIconFromBusinessType(BusinessType type) {
  return type == BusinessType::shop ? icons::kStorefront : businessTypeIcon(type);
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
