#pragma once

#include <nlohmann/json.hpp>

#include "server/records.h"

namespace kivo::server {

// How a record goes out on the wire: members in the client's order, absent
// fields left out (the client reads a missing member as absent).
enum class TypeMember { kInclude, kOmit };
enum class ListingsMember { kInclude, kOmit };

nlohmann::ordered_json listingJson(const Listing& listing);
nlohmann::ordered_json businessJson(const Business& business, TypeMember type,
                                    ListingsMember listings);

}  // namespace kivo::server
