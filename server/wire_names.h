#pragma once

#include <array>
#include <string_view>

namespace kivo::server {

// The enumerations travel as these exact texts in bodies, replies and
// queries; the order is the order in which groups are listed.
inline constexpr std::array<std::string_view, 6> kBusinessTypes = {
    "food", "shop", "outdoors", "manufacturing", "entertainment", "other"};
inline constexpr std::array<std::string_view, 7> kJobTypes = {
    "retail",      "customerService", "foodService", "education",
    "maintenance", "manufacturing",   "other"};
inline constexpr std::array<std::string_view, 3> kOfferTypes = {"job", "internship",
                                                                "apprenticeship"};

template <std::size_t N>
constexpr bool isWireName(const std::array<std::string_view, N>& names, std::string_view text) {
  for (auto name : names) {
    if (name == text) {
      return true;
    }
  }
  return false;
}

}  // namespace kivo::server
