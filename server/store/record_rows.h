#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/records.h"
#include "server/store/store.h"

namespace kivo::server {

// What both stores select of a business and of a listing, in the order the
// readers below take the columns.
inline constexpr const char* kBusinessColumns =
    "b.id, b.name, b.description, b.type, b.website, b.contact_name, b.contact_email, "
    "b.contact_phone, b.notes, b.location_name, b.location_address";
inline constexpr int kBusinessColumnCount = 11;
inline constexpr const char* kListingColumns =
    "l.id, l.business_id, l.name, l.description, l.type, l.offer_type, l.wage, l.link";

// A business out of a row holding kBusinessColumns first. A Row reads one
// result row by column: integer(c), text(c) and optionalText(c) (NULL as none).
template <typename Row>
Business readBusiness(const Row& row) {
  Business business;
  business.id = row.integer(0);
  business.name = row.optionalText(1);
  business.description = row.optionalText(2);
  business.type = row.text(3);
  business.website = row.optionalText(4);
  business.contactName = row.optionalText(5);
  business.contactEmail = row.optionalText(6);
  business.contactPhone = row.optionalText(7);
  business.notes = row.optionalText(8);
  business.locationName = row.text(9);
  business.locationAddress = row.optionalText(10);
  return business;
}

// A listing out of a row holding kListingColumns from column `first` on.
template <typename Row>
Listing readListing(const Row& row, int first) {
  Listing listing;
  listing.id = row.integer(first);
  listing.businessId = row.integer(first + 1);
  listing.name = row.text(first + 2);
  listing.description = row.text(first + 3);
  listing.type = row.text(first + 4);
  listing.offerType = row.text(first + 5);
  listing.wage = row.optionalText(first + 6);
  listing.link = row.optionalText(first + 7);
  return listing;
}

// The host stored beside a website, by which a logo is found for it; none
// when the website has no host to read.
std::optional<std::string> storedHost(const std::optional<std::string>& website);

// Hands the listings of a whole directory, read in order of business id, to
// their businesses (read in id order before them).
class ListingsToBusinesses {
 public:
  explicit ListingsToBusinesses(std::vector<Business>& businesses) : businesses_(businesses) {}
  // Throws StoreError for a listing whose business was not read.
  void add(Listing listing);

 private:
  std::vector<Business>& businesses_;
  std::size_t next_ = 0;
};

// The last ids given count at least the ids of the records held, so that a
// store that kept no count of them (or a smaller one) gives none again.
void countHeldIds(DirectoryContents& contents);

}  // namespace kivo::server
