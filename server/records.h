#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kivo::server {

// Stored forms of the directory's records. The enumerations stay in their
// wire form: they are checked once when a body is read and go back out
// unchanged.
struct Listing {
  std::int64_t id = 0;
  std::int64_t businessId = 0;
  std::string name;
  std::string description;
  std::string type;
  std::string offerType;
  std::optional<std::string> wage;
  std::optional<std::string> link;
};

struct Business {
  std::int64_t id = 0;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::string type;
  std::optional<std::string> website;
  std::optional<std::string> contactName;
  std::optional<std::string> contactEmail;
  std::optional<std::string> contactPhone;
  std::optional<std::string> notes;
  std::string locationName;
  std::optional<std::string> locationAddress;
  std::vector<Listing> listings;
};

struct BusinessName {
  std::int64_t id = 0;
  std::string name;
};

}  // namespace kivo::server
