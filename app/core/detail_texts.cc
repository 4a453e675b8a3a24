#include "app/core/detail_texts.h"

namespace kivo {
namespace {

std::string withoutEvery(std::string text, std::string_view piece) {
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at))
    text.erase(at, piece.size());
  return text;
}

}  // namespace

std::string websiteDisplayText(std::string_view address) {
  // One piece after the other over the whole text: "https://" first, so that
  // the "http" left of an "https://" is never half removed.
  std::string text(address);
  for (std::string_view piece : {"https://", "http://", "www."})
    text = withoutEvery(std::move(text), piece);
  return text;
}

std::string listingsTitle(std::size_t count) {
  return "Available Postitions (" + std::to_string(count) + ")";
}

std::string listingTitle(const JobListing& listing) {
  if (!listing.offerType)
    return listing.name;
  return listing.name + " (" + std::string(offerTypeLabel(*listing.offerType)) + ")";
}

std::string deleteQuestion(std::string_view name) {
  return "This will permanently delete " + std::string(name) + ".";
}

ListingsCard listingsCardFor(const Business& business, bool loggedIn) {
  if (business.listings)
    return ListingsCard::rows;
  return loggedIn ? ListingsCard::noListings : ListingsCard::none;
}

std::size_t listingsCount(const Business& business) {
  return business.listings ? business.listings->size() : 0;
}

}  // namespace kivo
