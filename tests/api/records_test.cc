/*
 * Checks how Business and JobListing are read from JSON and copied, and how the enumerations map
 * to wire names, labels, icons and colours. Two tables of JSON texts drive the parameterised
 * suites: a text that reads brings its own check of the resulting Business, while a text that must
 * be refused only has to raise JsonShapeError. The remaining tests start from bakery(), from the
 * listing text it embeds, or from a small text of their own. The enumeration tests use no JSON and
 * compare the app's functions with values written out here. No test leaves state behind for
 * another, so they can run in any order.
 */
#include "app/core/records.h"

#include <gtest/gtest.h>

#include <set>

#include "app/ui/app_icons.h"
#include "app/ui/offer_colours.h"

namespace kivo {
namespace {

// Gives a value to all eight members of a listing, so a reader or a copy that loses one of them
// shows up in a comparison. It is used alone for a JobListing and as the only element of
// bakery()'s listings, where businessId 1 fits the id of the enclosing business.
constexpr const char* kListingJson =
    R"({"id": 10, "businessId": 1, "name": "Cashier", "description": "Till work",
        "type": "retail", "offerType": "job", "wage": "$15/h", "link": "https://apply.example"})";

// The first literal stops inside the open listings array, the listing text follows, and "]}"
// closes both array and object. The std::string around the first literal is needed because two
// character pointers cannot be added. The texts all differ from each other, so a reader that swaps
// two members, such as locationName and locationAddress, fails the test.
Business bakery() {
  return Business::fromJson(Json::parse(std::string(R"({
    "id": 1, "name": "Bakery", "description": "Bread", "type": "food",
    "website": "https://bakery.example", "contactName": "Ann", "contactEmail": "ann@bakery.example",
    "contactPhone": "(555) 010-0000", "notes": "Early", "locationName": "Main St",
    "locationAddress": "1 Main St", "listings": [)") +
                                        kListingJson + "]}"));
}

TEST(BusinessFromJson, ReadsEveryField) {
  Business business = bakery();
  EXPECT_EQ(business.id, 1);
  EXPECT_EQ(business.name, "Bakery");
  EXPECT_EQ(business.description, "Bread");
  EXPECT_EQ(business.type, BusinessType::food);
  EXPECT_EQ(business.website, "https://bakery.example");
  EXPECT_EQ(business.contactName, "Ann");
  EXPECT_EQ(business.contactEmail, "ann@bakery.example");
  EXPECT_EQ(business.contactPhone, "(555) 010-0000");
  EXPECT_EQ(business.notes, "Early");
  EXPECT_EQ(business.locationName, "Main St");
  EXPECT_EQ(business.locationAddress, "1 Main St");
  // These two assertions end the test on failure, because the lines after them dereference the
  // listings and take the first element, which is undefined when there is none.
  ASSERT_TRUE(business.listings);
  ASSERT_EQ(business.listings->size(), 1U);
  const JobListing& listing = business.listings->front();
  EXPECT_EQ(listing.id, 10);
  EXPECT_EQ(listing.businessId, 1);
  EXPECT_EQ(listing.name, "Cashier");
  EXPECT_EQ(listing.description, "Till work");
  EXPECT_EQ(listing.type, JobType::retail);
  EXPECT_EQ(listing.offerType, OfferType::job);
  EXPECT_EQ(listing.wage, "$15/h");
  EXPECT_EQ(listing.link, "https://apply.example");
}

// Objects that are read: what each shows about absent, null and empty members.
struct ReadCase {
  // Becomes the last part of the test's name, so it must be unique within its table and hold only
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  const char* json;
  // A plain function pointer, so the lambdas in the table cannot capture anything and have to
  // judge by the Business alone.
  void (*check)(const Business&);
};

class BusinessReads : public testing::TestWithParam<ReadCase> {};

TEST_P(BusinessReads, Reads) {
  // The Business is a temporary that lives until the check returns; a check must not keep the
  // reference.
  GetParam().check(Business::fromJson(Json::parse(GetParam().json)));
}

// Absent and null members lead to the same Business, while an empty array or an empty text is a
// value in its own right and has to survive the reading.
INSTANTIATE_TEST_SUITE_P(
    Cases, BusinessReads,
    testing::Values(
        ReadCase{"MinimalHasEveryOptionalAbsent", R"({"id": 2, "locationName": "Here"})",
                 [](const Business& b) {
                   // The expected value leaves the other members at their defaults, so the
                   // equality asks that the reader filled in nothing else. The two checks below
                   // then make sure that those defaults are themselves empty, which the comparison
                   // alone would not show.
                   EXPECT_EQ(b, (Business{.id = 2, .locationName = "Here"}));
                   EXPECT_FALSE(b.listings);
                   EXPECT_FALSE(b.type);
                 }},
        ReadCase{
            "NullsReadAsAbsent",
            R"({"id": 2, "name": null, "description": null, "type": null, "website": null,
                     "contactName": null, "contactEmail": null, "contactPhone": null,
                     "notes": null, "locationName": "Here", "locationAddress": null,
                     "listings": null})",
            [](const Business& b) { EXPECT_EQ(b, (Business{.id = 2, .locationName = "Here"})); }},
        ReadCase{"EmptyListingsStayAnEmptyList",
                 R"({"id": 2, "locationName": "Here", "listings": []})",
                 [](const Business& b) {
                   // A failed assertion only returns from this lambda, which is enough to keep the
                   // next line from dereferencing a missing list.
                   ASSERT_TRUE(b.listings);
                   EXPECT_TRUE(b.listings->empty());
                 }},
        ReadCase{"ListingWithoutWageAndLink",
                 R"({"id": 2, "locationName": "Here", "listings": [{"name": "N",
                     "description": "D", "type": "other", "offerType": "internship"}]})",
                 [](const Business& b) {
                   // at() throws on an empty list, so a lost listing is reported as a failure
                   // instead of being undefined. Unlike a business, a listing may come without an
                   // id.
                   const JobListing& l = b.listings->at(0);
                   EXPECT_FALSE(l.wage);
                   EXPECT_FALSE(l.link);
                   EXPECT_FALSE(l.id);
                   EXPECT_FALSE(l.businessId);
                 }},
        ReadCase{"EmptyTextsStayTexts", R"({"id": 2, "name": "", "locationName": ""})",
                 [](const Business& b) {
                   // Contrast with the LocationNameMissing and LocationNameNull cases below:
                   // locationName has to be there, but it may be empty.
                   EXPECT_EQ(b.name, "");
                   EXPECT_EQ(b.locationName, "");
                 }},
        ReadCase{"NegativeAndLargeIds",
                 R"({"id": 9223372036854775807, "locationName": "x", "listings": [
                     {"id": -1, "name": "N", "description": "D", "type": "other",
                      "offerType": "job"}]})",
                 [](const Business& b) {
                   // The largest 64-bit signed value has to arrive exactly. A reader going through
                   // a double would round it up to 9223372036854775808, which is the very number
                   // the IdBeyond64Bits case wants refused.
                   EXPECT_EQ(b.id, INT64_MAX);
                   EXPECT_EQ(b.listings->at(0).id, -1);
                 }},
        ReadCase{"UnknownMembersAreIgnored",
                 R"({"id": 2, "locationName": "x", "logo": {"a": [1]}, "createdAt": 5})",
                 [](const Business& b) { EXPECT_EQ(b.id, 2); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct RejectCase {
  const char* name;
  const char* json;
};

class BusinessRejects : public testing::TestWithParam<RejectCase> {};

// The texts are all well-formed JSON, so the exception comes from fromJson() and not from the
// parser. A fault in one listing refuses the whole business; no partly filled object comes back.
TEST_P(BusinessRejects, FailsAsAWhole) {
  EXPECT_THROW(Business::fromJson(Json::parse(GetParam().json)), JsonShapeError);
}

// Whatever is not the subject of a case is kept valid, so only the member under test can cause the
// refusal. An id of 3.0 is refused although its value is whole, because it is written as a
// fraction. In SecondListingBroken the first listing is sound and the second fails only by its
// numeric wage: an optional member may be left out, but not have the wrong kind, and a reader that
// looks only at the first listing would miss it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BusinessRejects,
    testing::Values(
        RejectCase{"NotAnObject", R"([{"id": 1, "locationName": "x"}])"},
        RejectCase{"IdMissing", R"({"locationName": "x"})"},
        RejectCase{"IdNull", R"({"id": null, "locationName": "x"})"},
        RejectCase{"IdWithFraction", R"({"id": 3.0, "locationName": "x"})"},
        RejectCase{"IdAsText", R"({"id": "3", "locationName": "x"})"},
        RejectCase{"IdBeyond64Bits", R"({"id": 9223372036854775808, "locationName": "x"})"},
        RejectCase{"LocationNameMissing", R"({"id": 1})"},
        RejectCase{"LocationNameNull", R"({"id": 1, "locationName": null})"},
        RejectCase{"NameNotText", R"({"id": 1, "name": 5, "locationName": "x"})"},
        RejectCase{"TypeNotAWireName", R"({"id": 1, "type": "Food", "locationName": "x"})"},
        RejectCase{"TypeNotText", R"({"id": 1, "type": 0, "locationName": "x"})"},
        RejectCase{"ListingsNotAnArray", R"({"id": 1, "locationName": "x", "listings": {}})"},
        RejectCase{"ListingNotAnObject", R"({"id": 1, "locationName": "x", "listings": [1]})"},
        RejectCase{"ListingWithoutName",
                   R"({"id": 1, "locationName": "x", "listings": [{"description": "D",
                       "type": "retail", "offerType": "job"}]})"},
        RejectCase{"ListingWithoutType",
                   R"({"id": 1, "locationName": "x", "listings": [{"name": "N",
                       "description": "D", "offerType": "job"}]})"},
        RejectCase{"ListingWithNullOfferType",
                   R"({"id": 1, "locationName": "x", "listings": [{"name": "N",
                       "description": "D", "type": "retail", "offerType": null}]})"},
        RejectCase{"ListingUnknownOfferType",
                   R"({"id": 1, "locationName": "x", "listings": [{"name": "N",
                       "description": "D", "type": "retail", "offerType": "Job"}]})"},
        RejectCase{"ListingIdWithFraction",
                   R"({"id": 1, "locationName": "x", "listings": [{"id": 1.5, "name": "N",
                       "description": "D", "type": "retail", "offerType": "job"}]})"},
        RejectCase{"SecondListingBroken",
                   R"({"id": 1, "locationName": "x", "listings": [{"name": "N",
                       "description": "D", "type": "retail", "offerType": "job"},
                       {"name": "N", "description": "D", "type": "retail", "offerType": "job",
                        "wage": 15}]})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BusinessFromJson, GivenTypeReplacesTheObjectsOwn) {
  // "Food" is refused when the object's own type is read, as the TypeNotAWireName case shows. That
  // nothing is thrown here proves the member is not looked at once a type is passed in.
  Json json = Json::parse(R"({"id": 1, "type": "Food", "locationName": "x"})");
  EXPECT_EQ(Business::fromJson(json, BusinessType::shop).type, BusinessType::shop);
}

TEST(Copies, BusinessCopyDropsTheTypeAndOwnsItsListings) {
  Business original = bakery();
  Business copied = Business::copy(original);
  EXPECT_FALSE(copied.type);
  // Putting the type back by hand lets a single equality cover the remaining fields.
  copied.type = original.type;
  EXPECT_EQ(copied, original);

  // Changes the copy in two ways, by length and by content. Were the list shared, the original
  // would now have two listings and the first would be called "Changed".
  copied.listings->push_back(original.listings->front());
  copied.listings->front().name = "Changed";
  EXPECT_EQ(original.listings->size(), 1U);
  EXPECT_EQ(original.listings->front().name, "Cashier");
}

TEST(Copies, ListingCopyKeepsAllEightFields) {
  // Unlike Business::copy(), copying a listing keeps its type, so the result equals the original
  // without any repair.
  JobListing listing = JobListing::fromJson(Json::parse(kListingJson));
  EXPECT_EQ(JobListing::copy(listing), listing);
}

TEST(Enumerations, WireNamesRoundTripAndAreUnique) {
  // Holds views, so the text wireName() refers to has to outlive the call.
  std::set<std::string_view> names;
  for (BusinessType type : kBusinessTypes) {
    EXPECT_EQ(businessTypeFromWireName(wireName(type)), type);
    names.insert(wireName(type));
  }
  // A name shared by two types, or a type entered twice in the array, would leave the set smaller
  // than the array.
  EXPECT_EQ(names.size(), kBusinessTypes.size());
  // Business and job types both have "manufacturing" and "other", so names left over from the
  // first loop would spoil the second count.
  names.clear();
  for (JobType type : kJobTypes) {
    EXPECT_EQ(jobTypeFromWireName(wireName(type)), type);
    names.insert(wireName(type));
  }
  EXPECT_EQ(names.size(), kJobTypes.size());
  for (OfferType type : kOfferTypes)
    EXPECT_EQ(offerTypeFromWireName(wireName(type)), type);
  // Near misses of real names: other case, a trailing space, an underscore, nothing at all.
  // Matching has to be exact, and each text is tried on all three readers.
  for (const char* text : {"Food", "food ", "", "customer_service", "Job", "INTERNSHIP"}) {
    EXPECT_FALSE(businessTypeFromWireName(text)) << text;
    EXPECT_FALSE(jobTypeFromWireName(text)) << text;
    EXPECT_FALSE(offerTypeFromWireName(text)) << text;
  }
}

TEST(Enumerations, LabelsIconsAndColours) {
  struct BusinessRow {
    BusinessType type;
    std::string_view wire, label;
    char32_t icon;
  };
  // A type without a row here is not checked, so a new enumerator needs a row as well. Icons need
  // not be unique: food and foodService share 0xE56C, whereas the two "other" types have different
  // ones.
  for (const auto& row :
       {BusinessRow{BusinessType::food, "food", "Food Related", 0xE56C},
        // On screen a shop is "store"; only the datasheet draws "storefront".
        BusinessRow{BusinessType::shop, "shop", "Shops", 0xE8D1},
        BusinessRow{BusinessType::outdoors, "outdoors", "Outdoors", 0xEA99},
        BusinessRow{BusinessType::manufacturing, "manufacturing", "Manufacturing", 0xEBBC},
        BusinessRow{BusinessType::entertainment, "entertainment", "Entertainment", 0xE639},
        BusinessRow{BusinessType::other, "other", "Other", 0xE0AF}}) {
    EXPECT_EQ(wireName(row.type), row.wire);
    EXPECT_EQ(businessTypeLabel(row.type), row.label);
    // All rows fail on the same source line, so the wire name in the message tells which one it
    // was.
    EXPECT_EQ(businessTypeIcon(row.type), row.icon) << row.wire;
  }
  struct JobRow {
    JobType type;
    std::string_view wire, label;
    char32_t icon;
  };
  for (const auto& row :
       {JobRow{JobType::retail, "retail", "Retail", 0xF1CC},
        JobRow{JobType::customerService, "customerService", "Customer Service", 0xF0E2},
        JobRow{JobType::foodService, "foodService", "Food Service", 0xE56C},
        JobRow{JobType::education, "education", "Education", 0xE80C},
        JobRow{JobType::maintenance, "maintenance", "Maintenance", 0xF10B},
        JobRow{JobType::manufacturing, "manufacturing", "Manufacturing", 0xEBBC},
        JobRow{JobType::other, "other", "Other", 0xE8F9}}) {
    EXPECT_EQ(wireName(row.type), row.wire);
    EXPECT_EQ(jobTypeLabel(row.type), row.label);
    EXPECT_EQ(jobTypeIcon(row.type), row.icon) << row.wire;
  }
  struct OfferRow {
    OfferType type;
    std::string_view wire, label;
    Rgb colour;
  };
  for (const auto& row :
       {OfferRow{OfferType::job, "job", "Job", {0x21, 0x96, 0xF3}},
        OfferRow{OfferType::internship, "internship", "Internship", {0x2E, 0x7D, 0x32}},
        OfferRow{
            OfferType::apprenticeship, "apprenticeship", "Apprenticeship", {0xF4, 0x43, 0x36}}}) {
    EXPECT_EQ(wireName(row.type), row.wire);
    EXPECT_EQ(offerTypeLabel(row.type), row.label);
    EXPECT_EQ(getColorFromOfferType(row.type), row.colour) << row.wire;
  }
}

}  // namespace
}  // namespace kivo
