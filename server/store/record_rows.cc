/*
 * Helps to put records together as they are read: derives a website's host, joins listings to
 * businesses and raises the last ids.
 */
#include "server/store/record_rows.h"

#include <algorithm>
#include <utility>

#include "server/website_host.h"

namespace kivo::server {

std::optional<std::string> storedHost(const std::optional<std::string>& website) {
  if (!website) {
    return std::nullopt;
  }
  auto host = websiteHost(*website);
  if (host.empty()) {
    return std::nullopt;
  }
  return host;
}

void ListingsToBusinesses::add(Listing listing) {
  // next_ never goes back, so the whole join is one pass. With businesses 1, 2 and 5, a listing of
  // 5 skips 2, and a later listing of 2 would throw.
  while (next_ < businesses_.size() && businesses_[next_].id != listing.businessId) {
    ++next_;
  }
  if (next_ == businesses_.size()) {
    throw StoreError("listing " + std::to_string(listing.id) + " has no business");
  }
  businesses_[next_].listings.push_back(std::move(listing));
}

void countHeldIds(DirectoryContents& contents) {
  for (const auto& business : contents.businesses) {
    contents.lastBusinessId = std::max(contents.lastBusinessId, business.id);
    for (const auto& listing : business.listings) {
      contents.lastListingId = std::max(contents.lastListingId, listing.id);
    }
  }
}

}  // namespace kivo::server
