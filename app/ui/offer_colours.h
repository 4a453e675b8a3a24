#pragma once

#include <cstdint>

#include "app/core/records.h"

namespace kivo {

struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;

  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// Background of the small badge that shows an offer type's label, on screen
// and on paper.
constexpr Rgb getColorFromOfferType(OfferType offerType) {
  switch (offerType) {
    case OfferType::job:
      return {0x21, 0x96, 0xF3};
    case OfferType::internship:
      return {0x2E, 0x7D, 0x32};
    case OfferType::apprenticeship:
      return {0xF4, 0x43, 0x36};
  }
  return {0x21, 0x96, 0xF3};
}

}  // namespace kivo
