#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/core/records.h"

namespace kivo::test {

// The records the tests are given: what a test names is filled, the rest is
// left unset as the server leaves an unset field.

// "Business {id}", numbered `id`, of `type` when one is given.
Business numberedBusiness(std::int64_t id, std::optional<BusinessType> type = std::nullopt);
// Businesses 1 to `count`, each holding `listing` when one is given.
std::vector<Business> numberedBusinesses(std::int64_t count,
                                         std::optional<JobListing> listing = std::nullopt);

// A business with every field but the notes filled, as an administrator saved
// it: "Cafe", number 4, no listings.
Business savedBusiness();
// A listing of savedBusiness() with every field filled: "Barista", number 40.
JobListing savedListing();

}  // namespace kivo::test
