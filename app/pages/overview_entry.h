#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/records.h"

namespace kivo {

// What a tile or a row shows of one overview entry and what its buttons reach.
// The two overviews differ only in how they fill it.
struct OverviewEntry {
  std::int64_t id = 0;
  std::string title;
  std::string description;
  // Stands in for a logo that cannot be loaded.
  char32_t fallbackIcon = 0;
  // Job listing entries mark the logo with their offer type.
  std::optional<OfferType> offerType;
  // The chain link's address; no link button without one.
  std::optional<std::string> link;
  std::string mapSearchText;
  std::optional<std::string> contactName;
  std::optional<std::string> contactPhone;
  std::optional<std::string> contactEmail;
  // What a screen reader says of the entry (spokenEntry).
  std::string spoken;

  friend bool operator==(const OverviewEntry&, const OverviewEntry&) = default;
};

// A business: its website even when empty (only an absent one hides the
// link), and its location name with the address for the map.
OverviewEntry businessEntry(const Business& business);
// A job listing entry: titled "{name} ({offer label})", the listing's link
// only when not empty, the location name alone for the map, the contact
// buttons from the business.
OverviewEntry jobEntry(const Business& entry);

// The entry in one sentence for a screen reader: its name and the type of the
// group it is shown in, and for a job listing entry also the offer type and
// the business, e.g. "Line Cook, Food Service, Internship at Oak Works".
std::string spokenEntry(const Business& entry, bool listing, std::string_view groupLabel);

}  // namespace kivo
