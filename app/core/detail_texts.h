#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/core/records.h"

namespace kivo {

// A web address as the detail screens show it: every "https://" removed, then
// every "http://", then every "www.", wherever they stand in the text. The
// address is launched as stored; this is only what the user reads.
std::string websiteDisplayText(std::string_view address);

// "Available Postitions ({count})": the listings card's title, spelt as the
// directory has always spelt it.
std::string listingsTitle(std::size_t count);

// A listing's heading: "{name} ({offer label})", or the name alone for a
// listing that has no offer type.
std::string listingTitle(const JobListing& listing);

// The question of the delete dialog: "This will permanently delete {name}.".
std::string deleteQuestion(std::string_view name);

// What the listings card of a business shows, if anything.
enum class ListingsCard {
  none,        // no list and nobody signed in: no card at all
  rows,        // the title and one row per listing (none for an empty list)
  noListings,  // no list, an administrator signed in: count 0 and "add one?"
};
ListingsCard listingsCardFor(const Business& business, bool loggedIn);

// The number in the listings title: 0 for a business without a list.
std::size_t listingsCount(const Business& business);

}  // namespace kivo
