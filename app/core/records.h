#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// Member order matters on the wire (the businesses overview groups by the reply's
// member order, request bodies list their members in a fixed order), so every JSON
// value of the client keeps insertion order.
using Json = nlohmann::ordered_json;

// A reply (or part of one) that does not have the shape the client requires.
class JsonShapeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a parsed reply may hold. Our replies nest five deep and hold some tens of
// values per business; the bounds keep a hostile reply from nesting millions of
// arrays or spending gigabytes on tiny values.
inline constexpr int kMaxJsonDepth = 64;
inline constexpr std::size_t kMaxJsonValues = 4'000'000;
struct JsonBounds {
  int depth = kMaxJsonDepth;
  std::size_t values = kMaxJsonValues;
};

// Parses `text`, stopping with JsonShapeError as soon as it is not JSON, nests deeper
// than `bounds.depth` or holds more than `bounds.values` values (keys included).
// Every event of the parse that is within the bounds goes on to `onEvent` when one
// is given: as with any parser callback of the library, returning false at the end
// of a value (object_end, array_end, value) leaves that value out of the tree being
// built, so a reply can be taken apart while it is parsed.
Json parseBoundedJson(std::string_view text, JsonBounds bounds = {},
                      const Json::parser_callback_t& onEvent = nullptr);

namespace json_rules {
// The member `key` of `object`, which must be there: a whole number that fits in 64
// bits (3.0 is not one), or a text. Throw JsonShapeError otherwise.
std::int64_t requiredWholeNumber(const Json& object, const char* key);
std::string requiredText(const Json& object, const char* key);
}  // namespace json_rules

enum class BusinessType { food, shop, outdoors, manufacturing, entertainment, other };
enum class JobType {
  retail,
  customerService,
  foodService,
  education,
  maintenance,
  manufacturing,
  other
};
enum class OfferType { job, internship, apprenticeship };

// Every value in the order in which lists of choices, filters and dropdowns offer them.
inline constexpr std::array kBusinessTypes{BusinessType::food,          BusinessType::shop,
                                           BusinessType::outdoors,      BusinessType::manufacturing,
                                           BusinessType::entertainment, BusinessType::other};
inline constexpr std::array kJobTypes{
    JobType::retail,      JobType::customerService, JobType::foodService, JobType::education,
    JobType::maintenance, JobType::manufacturing,   JobType::other};
inline constexpr std::array kOfferTypes{OfferType::job, OfferType::internship,
                                        OfferType::apprenticeship};

// The names the JSON and the query strings carry.
std::string_view wireName(BusinessType type);
std::string_view wireName(JobType type);
std::string_view wireName(OfferType type);

// The value whose wire name equals `name` exactly; nothing for any other text.
std::optional<BusinessType> businessTypeFromWireName(std::string_view name);
std::optional<JobType> jobTypeFromWireName(std::string_view name);
std::optional<OfferType> offerTypeFromWireName(std::string_view name);

std::string_view businessTypeLabel(BusinessType type);
std::string_view jobTypeLabel(JobType type);
std::string_view offerTypeLabel(OfferType type);

// Every field has an initializer so that records can be built with designated
// initializers that name only the fields they set.
struct JobListing {
  std::optional<std::int64_t> id{};
  std::optional<std::int64_t> businessId{};
  std::string name{};
  std::string description{};
  // Absent only while the job listing form is still filling it; JSON always has both.
  std::optional<JobType> type{};
  std::optional<OfferType> offerType{};
  std::optional<std::string> wage{};
  std::optional<std::string> link{};

  // Throws JsonShapeError when a required member is missing, a member has the wrong
  // JSON type or a wire name is unknown.
  static JobListing fromJson(const Json& json);
  static JobListing copy(const JobListing& listing);

  friend bool operator==(const JobListing&, const JobListing&) = default;
};

struct Business {
  std::int64_t id = 0;
  std::optional<std::string> name{};
  std::optional<std::string> description{};
  std::optional<BusinessType> type{};
  std::optional<std::string> website{};
  std::optional<std::string> contactName{};
  std::optional<std::string> contactEmail{};
  std::optional<std::string> contactPhone{};
  std::optional<std::string> notes{};
  std::string locationName{};
  std::optional<std::string> locationAddress{};
  // Absent when the server did not send listings at all; present and empty when it
  // sent an empty list.
  std::optional<std::vector<JobListing>> listings{};

  // Reads a business with its listings; throws JsonShapeError and yields no partial
  // record when any rule fails.
  static Business fromJson(const Json& json);
  // As fromJson, but the business type is `type` whatever the object says (the
  // businesses overview sends the type as the group key, not in each object).
  static Business fromJson(const Json& json, BusinessType type);
  // Every field but the type, which the copy leaves absent. The copy holds its own
  // copy of the listings.
  static Business copy(const Business& business);

  friend bool operator==(const Business&, const Business&) = default;
};

}  // namespace kivo
