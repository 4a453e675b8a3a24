/*
 * Turns the server's JSON into records, and enum values into names and back. Reply text first goes
 * through parseBoundedJson, which builds the tree within its limits; Business::fromJson and
 * JobListing::fromJson then take parts of that tree through small readers that check presence and
 * type. A broken rule surfaces as JsonShapeError, so callers have one type to catch. Three
 * constant tables, one per enum, hold both the wire names and the labels, and the public name
 * functions are lookups in them.
 */
#include "app/core/records.h"

#include <limits>

namespace kivo {

namespace {

// One table row. Both views point at string literals, so the views handed out by wireName and the
// label functions stay valid for the life of the program.
template <typename Enum>
struct EnumInfo {
  Enum value;
  std::string_view wire;
  std::string_view label;
};

// A value added to the enum needs a row at the same position here. The check below looks only at
// the rows that exist, so a value without one still compiles, and infoOf then throws
// std::out_of_range from at().
constexpr std::array<EnumInfo<BusinessType>, 6> kBusinessTypeInfo{{
    {BusinessType::food, "food", "Food Related"},
    {BusinessType::shop, "shop", "Shops"},
    {BusinessType::outdoors, "outdoors", "Outdoors"},
    {BusinessType::manufacturing, "manufacturing", "Manufacturing"},
    {BusinessType::entertainment, "entertainment", "Entertainment"},
    {BusinessType::other, "other", "Other"},
}};

constexpr std::array<EnumInfo<JobType>, 7> kJobTypeInfo{{
    {JobType::retail, "retail", "Retail"},
    {JobType::customerService, "customerService", "Customer Service"},
    {JobType::foodService, "foodService", "Food Service"},
    {JobType::education, "education", "Education"},
    {JobType::maintenance, "maintenance", "Maintenance"},
    {JobType::manufacturing, "manufacturing", "Manufacturing"},
    {JobType::other, "other", "Other"},
}};

constexpr std::array<EnumInfo<OfferType>, 3> kOfferTypeInfo{{
    {OfferType::job, "job", "Job"},
    {OfferType::internship, "internship", "Internship"},
    {OfferType::apprenticeship, "apprenticeship", "Apprenticeship"},
}};

// The tables list the values in declaration order, so the value is the index.
template <typename Enum, std::size_t N>
constexpr const EnumInfo<Enum>& infoOf(const std::array<EnumInfo<Enum>, N>& table, Enum value) {
  return table.at(static_cast<std::size_t>(value));
}

// Evaluated at compile time: with the shop and outdoors rows swapped, index 1 would hold the value
// 2 and the build would stop, instead of shops being labelled "Outdoors".
template <typename Enum, std::size_t N>
constexpr bool tableInOrder(const std::array<EnumInfo<Enum>, N>& table) {
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(table[i].value) != i)
      return false;
  }
  return true;
}
static_assert(tableInOrder(kBusinessTypeInfo) && tableInOrder(kJobTypeInfo) &&
              tableInOrder(kOfferTypeInfo));

// Goes through the rows comparing exactly, so case counts: "food" gives BusinessType::food, "Food"
// gives nothing.
template <typename Enum, std::size_t N>
std::optional<Enum> fromWire(const std::array<EnumInfo<Enum>, N>& table, std::string_view name) {
  for (const auto& info : table) {
    if (info.wire == name)
      return info.value;
  }
  return std::nullopt;
}

// Reading rules shared by both records.

const Json* member(const Json& object, const char* key) {
  // A missing member gives a null pointer, while a member whose value is JSON null gives a pointer
  // to that null; the readers below rely on the difference. The pointer leads into `object` and
  // must not outlive it.
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// Being noreturn lets wholeNumber end in a call to it without a return value.
[[noreturn]] void fail(const char* key, const char* requirement) {
  throw JsonShapeError(std::string("member \"") + key + "\" " + requirement);
}

void requireObject(const Json& json, const char* what) {
  if (!json.is_object())
    throw JsonShapeError(std::string(what) + " is not a JSON object");
}

// The library's parser stores non-negative integers as unsigned, and is_number_integer is true for
// those too, so the unsigned case has to come first. Without its range check 18446744073709551615
// would turn into -1. A number with a fraction or exponent is stored as floating point and reaches
// the final failure.
std::int64_t wholeNumber(const Json& value, const char* key) {
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      fail(key, "is out of range");
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer())
    return value.get<std::int64_t>();
  fail(key, "must be a whole number");
}

}  // namespace

Json parseBoundedJson(std::string_view text, JsonBounds bounds,
                      const Json::parser_callback_t& onEvent) {
  // One count for the whole parse, not per container; the callback holds it by reference and runs
  // only during the parse call below.
  std::size_t values = 0;
  // Called before a container is made or a value stored, so nothing beyond the
  // bounds is ever allocated.
  Json::parser_callback_t bound = [&values, bounds, &onEvent](int depth, Json::parse_event_t event,
                                                              Json& parsed) {
    const bool ends =
        event == Json::parse_event_t::object_end || event == Json::parse_event_t::array_end;
    const bool opens =
        event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    // The outermost container opens at depth 0, so with a limit of 64 the depths 0 to 63 pass and
    // the 65th nested container is refused.
    if (opens && depth >= bounds.depth)
      throw JsonShapeError("the reply nests deeper than " + std::to_string(bounds.depth));
    // Ends are not counted, since their container was counted when it opened. {"a":[1,2]} makes
    // five: the object, the key, the array and two numbers. A limit of 5 lets it through, a limit
    // of 4 stops at the last number.
    if (!ends && ++values > bounds.values)
      throw JsonShapeError("the reply holds more than " + std::to_string(bounds.values) +
                           " values");
    // Reached only within the bounds, so `onEvent` never sees an event that exceeds them. Without
    // an `onEvent` everything is kept.
    return !onEvent || onEvent(depth, event, parsed);
  };
  // A JsonShapeError thrown by the callback is not a Json::exception, so it passes this catch with
  // its own message. Only the library's errors are rewrapped, empty text among them.
  try {
    return Json::parse(text, bound);
  } catch (const Json::exception& error) {  // also a number too large for a double
    throw JsonShapeError(std::string("the reply is not JSON: ") + error.what());
  }
}

namespace json_rules {

// A member that is null counts as present and fails for its type, not as missing.
std::int64_t requiredWholeNumber(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr)
    fail(key, "is missing");
  return wholeNumber(*value, key);
}

// Only the type is checked: an empty text is accepted.
std::string requiredText(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr)
    fail(key, "is missing");
  if (!value->is_string())
    fail(key, "must be a text");
  return value->get<std::string>();
}

}  // namespace json_rules

namespace {

using json_rules::requiredText;
using json_rules::requiredWholeNumber;

// Null means the same as missing here, but a member of the wrong type still throws rather than
// reading as absent.
std::optional<std::int64_t> optionalWholeNumber(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr || value->is_null())
    return std::nullopt;
  return wholeNumber(*value, key);
}

std::optional<std::string> optionalText(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr || value->is_null())
    return std::nullopt;
  if (!value->is_string())
    fail(key, "must be a text");
  return value->get<std::string>();
}

// Fails in three ways, each with its own message: the member is missing, is not a text, or is a
// text that no row of `table` has as its wire name.
template <typename Enum, std::size_t N>
Enum requiredWireName(const std::array<EnumInfo<Enum>, N>& table, const Json& object,
                      const char* key) {
  auto parsed = fromWire(table, requiredText(object, key));
  if (!parsed)
    fail(key, "is not a known wire name");
  return *parsed;
}

// Shared by both Business::fromJson overloads. The first broken rule throws and the half-filled
// local is dropped with it. Only "id" and "locationName" are required; the other members may be
// missing or null.
Business readBusiness(const Json& json, std::optional<BusinessType> forcedType) {
  requireObject(json, "business");
  Business business;
  business.id = requiredWholeNumber(json, "id");
  business.name = optionalText(json, "name");
  business.description = optionalText(json, "description");
  if (forcedType) {
    // The object's own "type" is not even looked at, so an unknown name or a wrong type there does
    // no harm.
    business.type = forcedType;
  } else if (auto typeName = optionalText(json, "type")) {
    // A missing or null type leaves the field absent; a name that is given must be known.
    business.type = businessTypeFromWireName(*typeName);
    if (!business.type)
      fail("type", "is not a known wire name");
  }
  business.website = optionalText(json, "website");
  business.contactName = optionalText(json, "contactName");
  business.contactEmail = optionalText(json, "contactEmail");
  business.contactPhone = optionalText(json, "contactPhone");
  business.notes = optionalText(json, "notes");
  business.locationName = requiredText(json, "locationName");
  business.locationAddress = optionalText(json, "locationAddress");
  // Null counts as not sent, while [] goes on and yields an empty vector. A single bad listing
  // throws out of the loop and fails the whole business.
  if (const Json* listings = member(json, "listings"); listings && !listings->is_null()) {
    if (!listings->is_array())
      fail("listings", "must be an array");
    std::vector<JobListing> read;
    read.reserve(listings->size());
    for (const Json& element : *listings)
      read.push_back(JobListing::fromJson(element));
    business.listings = std::move(read);
  }
  return business;
}

}  // namespace

std::string_view wireName(BusinessType type) {
  return infoOf(kBusinessTypeInfo, type).wire;
}
std::string_view wireName(JobType type) {
  return infoOf(kJobTypeInfo, type).wire;
}
std::string_view wireName(OfferType type) {
  return infoOf(kOfferTypeInfo, type).wire;
}

std::optional<BusinessType> businessTypeFromWireName(std::string_view name) {
  return fromWire(kBusinessTypeInfo, name);
}
std::optional<JobType> jobTypeFromWireName(std::string_view name) {
  return fromWire(kJobTypeInfo, name);
}
std::optional<OfferType> offerTypeFromWireName(std::string_view name) {
  return fromWire(kOfferTypeInfo, name);
}

std::string_view businessTypeLabel(BusinessType type) {
  return infoOf(kBusinessTypeInfo, type).label;
}
std::string_view jobTypeLabel(JobType type) {
  return infoOf(kJobTypeInfo, type).label;
}
std::string_view offerTypeLabel(OfferType type) {
  return infoOf(kOfferTypeInfo, type).label;
}

// The ids may be absent, but the name, description and both types must be there. Type names are
// matched against the job and offer tables, so a business type such as "shop" is refused.
JobListing JobListing::fromJson(const Json& json) {
  requireObject(json, "listing");
  JobListing listing;
  listing.id = optionalWholeNumber(json, "id");
  listing.businessId = optionalWholeNumber(json, "businessId");
  listing.name = requiredText(json, "name");
  listing.description = requiredText(json, "description");
  listing.type = requiredWireName(kJobTypeInfo, json, "type");
  listing.offerType = requiredWireName(kOfferTypeInfo, json, "offerType");
  listing.wage = optionalText(json, "wage");
  listing.link = optionalText(json, "link");
  return listing;
}

JobListing JobListing::copy(const JobListing& listing) {
  return listing;
}

Business Business::fromJson(const Json& json) {
  return readBusiness(json, std::nullopt);
}

Business Business::fromJson(const Json& json, BusinessType type) {
  return readBusiness(json, type);
}

// Copies the whole record and then drops the type, so a field added to Business later is copied
// without a change here.
Business Business::copy(const Business& business) {
  Business copied = business;
  copied.type.reset();
  return copied;
}

}  // namespace kivo
