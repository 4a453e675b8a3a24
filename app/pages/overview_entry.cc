/*
 * Flattens a Business into the OverviewEntry that a card shows, and builds the sentence a screen
 * reader says of it. A plain business fills the entry from its own fields, while a job entry takes
 * title, description, icon, offer type and link from its first listing and the rest from the
 * business. Both leave the spoken text empty, because it needs the label of the group, which only
 * spokenEntry receives.
 */
#include "app/pages/overview_entry.h"

#include "app/core/contact_uris.h"
#include "app/core/detail_texts.h"
#include "app/ui/app_icons.h"

namespace kivo {

OverviewEntry businessEntry(const Business& business) {
  return OverviewEntry{
      .id = business.id,
      .title = business.name.value_or(""),
      .description = business.description.value_or(""),
      .fallbackIcon = businessTypeIcon(business.type.value_or(BusinessType::other)),
      .offerType = std::nullopt,
      .link = business.website,
      .mapSearchText = businessMapSearchText(business.locationName, business.locationAddress),
      .contactName = business.contactName,
      .contactPhone = business.contactPhone,
      .contactEmail = business.contactEmail,
      .spoken = {},
  };
}

OverviewEntry jobEntry(const Business& entry) {
  // Static because `listing` is a reference that may be bound to it; an entry without listings
  // then shows the defaults and the icon of JobType::other.
  static const JobListing none{};
  const JobListing& listing =
      entry.listings && !entry.listings->empty() ? entry.listings->front() : none;
  std::optional<std::string> link;
  if (listing.link && !listing.link->empty())
    link = listing.link;
  return OverviewEntry{
      .id = entry.id,
      .title = listingTitle(listing),
      .description = listing.description,
      .fallbackIcon = jobTypeIcon(listing.type.value_or(JobType::other)),
      .offerType = listing.offerType,
      .link = std::move(link),
      .mapSearchText = entry.locationName,
      .contactName = entry.contactName,
      .contactPhone = entry.contactPhone,
      .contactEmail = entry.contactEmail,
      .spoken = {},
  };
}

std::string spokenEntry(const Business& entry, bool listing, std::string_view groupLabel) {
  const std::string business = entry.name.value_or("");
  // Without a listing to name, the business stands first, e.g. "Oak Works, Food Service".
  if (!listing || !entry.listings || entry.listings->empty())
    return business + ", " + std::string(groupLabel);
  const JobListing& offer = entry.listings->front();
  std::string sentence = offer.name + ", " + std::string(groupLabel);
  // An absent offer type drops its part along with the comma: "Line Cook, Food Service at Oak
  // Works".
  if (offer.offerType)
    sentence += ", " + std::string(offerTypeLabel(*offer.offerType));
  return sentence + " at " + business;
}

}  // namespace kivo
