/*
 * Turns directory records into ordered JSON objects. businessJson writes a business and, when
 * asked, nests its listings by calling listingJson for each; both send optional fields through
 * putOptional, so the rule for unset fields sits in one place. ordered_json keeps insertion order,
 * so the order of the statements here is the order of members on the wire.
 */
#include "server/json_form.h"

namespace kivo::server {
namespace {

void putOptional(nlohmann::ordered_json& object, const char* member,
                 const std::optional<std::string>& value) {
  // A string that is set but empty still goes out as ""; an unset one leaves no member.
  if (value) {
    object[member] = *value;
  }
}

}  // namespace

nlohmann::ordered_json listingJson(const Listing& listing) {
  nlohmann::ordered_json object;
  object["id"] = listing.id;
  object["businessId"] = listing.businessId;
  object["name"] = listing.name;
  object["description"] = listing.description;
  object["type"] = listing.type;
  object["offerType"] = listing.offerType;
  putOptional(object, "wage", listing.wage);
  putOptional(object, "link", listing.link);
  return object;
}

nlohmann::ordered_json businessJson(const Business& business, TypeMember type,
                                    ListingsMember listings) {
  nlohmann::ordered_json object;
  object["id"] = business.id;
  putOptional(object, "name", business.name);
  putOptional(object, "description", business.description);
  if (type == TypeMember::kInclude) {
    object["type"] = business.type;
  }
  putOptional(object, "website", business.website);
  putOptional(object, "contactName", business.contactName);
  putOptional(object, "contactEmail", business.contactEmail);
  putOptional(object, "contactPhone", business.contactPhone);
  putOptional(object, "notes", business.notes);
  object["locationName"] = business.locationName;
  putOptional(object, "locationAddress", business.locationAddress);
  // Built as an explicit array so that a business without listings sends [], where a default-made
  // JSON value would be null.
  if (listings == ListingsMember::kInclude) {
    auto array = nlohmann::ordered_json::array();
    for (const auto& listing : business.listings) {
      array.push_back(listingJson(listing));
    }
    object["listings"] = std::move(array);
  }
  return object;
}

}  // namespace kivo::server
