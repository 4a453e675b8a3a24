/*
 * Feeds reply texts to the readers of the overviews, the business list, a single business and the
 * names, and checks what they build or refuse. The grouped results are flattened by outline() into
 * one short line, so that group order, entry order and ids are compared in a single step. Refusals
 * are expected as JsonShapeError. The last test covers the limits on depth and number of values,
 * which the parser and the readers share.
 */
#include "app/core/reply_readers.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace kivo {
namespace {

// Group keys with the ids of their entries, e.g. "other[3] food[1,2]"; a jobs entry is
// written business id/listing id.
std::string outline(const BusinessesByType& groups) {
  // Groups are written in the order they are stored and a group without entries still appears, as
  // "shop[]", so a lost or moved group changes the text.
  std::string text;
  for (const auto& [type, businesses] : groups) {
    text += (text.empty() ? "" : " ") + std::string(wireName(type)) + "[";
    for (std::size_t i = 0; i < businesses.size(); ++i)
      text += (i ? "," : "") + std::to_string(businesses[i].id);
    text += "]";
  }
  return text;
}

// Needs entries that hold at least one listing, as groupByJobType makes them: listings is
// dereferenced and its first element taken. A listing without an id is written as -1.
std::string outline(const JobsByType& groups) {
  std::string text;
  for (const auto& [type, entries] : groups) {
    text += (text.empty() ? "" : " ") + std::string(wireName(type)) + "[";
    for (std::size_t i = 0; i < entries.size(); ++i)
      text += (i ? "," : "") + std::to_string(entries[i].id) + "/" +
              std::to_string(entries[i].listings->at(0).id.value_or(-1));
    text += "]";
  }
  return text;
}

// The type is put in unchecked, so that a test can also make a listing that must be refused, as
// with "Retail" below.
std::string listing(int id, const char* type) {
  return R"({"id": )" + std::to_string(id) + R"(, "name": "L", "description": "D", "type": ")" +
         type + R"(", "offerType": "job"})";
}

TEST(BusinessesOverview, GroupsInTheRepliesMemberOrderAndSetsTheType) {
  // Business 1 has the type "Food", which would be refused if it were read. The key of its group
  // replaces it, and gives a type to business 2, which has none.
  auto groups = readBusinessesOverview(R"({
    "other": [{"id": 3, "locationName": "c"}],
    "food": [{"id": 1, "locationName": "a", "type": "Food"}, {"id": 2, "locationName": "b"}],
    "shop": []})");
  EXPECT_EQ(outline(groups), "other[3] food[1,2] shop[]");
  // Food is at index 1 because it is the second member of the text.
  EXPECT_EQ(groups[1].second[0].type, BusinessType::food);
  EXPECT_EQ(groups[0].second[0].type, BusinessType::other);

  // A key given twice keeps its first place and its last array, as a parse tree keeps it.
  EXPECT_EQ(outline(readBusinessesOverview(R"({"food": [{"id": 1, "locationName": "a"}],
    "shop": [], "food": [{"id": 2, "locationName": "b"}]})")),
            "food[2] shop[]");
}

TEST(BusinessesOverview, RejectsWhatIsNotAnOverview) {
  for (const char* text : {
           R"({"Food": []})",                                  // not a wire name
           R"({"food": {"id": 1, "locationName": "a"}})",      // group not an array
           R"({"food": [{"id": 1.5, "locationName": "a"}]})",  // bad business
           R"([{"id": 1, "locationName": "a"}])",              // array, not object
           R"({"food": [])",                                   // cut short
           "",
       }) {
    EXPECT_THROW(readBusinessesOverview(text), JsonShapeError) << text;
  }
  // An object without members is a valid overview with no groups, unlike the empty text above,
  // which is not JSON at all.
  EXPECT_TRUE(readBusinessesOverview("{}").empty());
}

TEST(JobsOverview, OneEntryPerListingInFirstMetOrder) {
  // Business 1 opens the retail group and then the education group. Both listings of business 2
  // join education, so that business has two entries there. Business 3 has an empty list and adds
  // nothing.
  auto groups =
      readJobsOverview("[" +
                       (R"({"id": 1, "type": "shop", "locationName": "a", "listings": [)" +
                        listing(10, "retail") + "," + listing(11, "education") + "]},") +
                       (R"({"id": 2, "locationName": "b", "listings": [)" +
                        listing(20, "education") + "," + listing(21, "education") + "]},") +
                       R"({"id": 3, "locationName": "c", "listings": []}])");
  EXPECT_EQ(outline(groups), "retail[1/10] education[1/11,2/20,2/21]");
  const Business& entry = groups[0].second[0];
  // The text gives business 1 the type "shop", but an entry is grouped by the type of its listing
  // and does not keep that of the business.
  EXPECT_FALSE(entry.type);
  EXPECT_EQ(entry.locationName, "a");
  // Business 1 has two listings in the text; each of its entries holds just the one it stands for.
  EXPECT_EQ(entry.listings->size(), 1U);
}

// An entry keeps of its business what the entry, the listing's detail screen
// and form and the job export show, once per listing.
TEST(JobsOverview, AnEntryKeepsTheBusinessFieldsItsScreensShow) {
  // Description, website, notes and address are filled in here and missing from the expected entry
  // below, so the comparison fails if one of them is carried along.
  auto groups = readJobsOverview(
      R"([{"id": 7, "name": "N", "description": "about", "website": "https://w.example",
           "contactName": "C", "contactEmail": "e@x.example", "contactPhone": "555",
           "notes": "private", "locationName": "L", "locationAddress": "1 Road",
           "listings": [)" +
      listing(70, "retail") + "," + listing(71, "retail") + "]}]");
  ASSERT_EQ(outline(groups), "retail[7/70,7/71]");
  for (const Business& entry : groups[0].second) {
    // The listings are taken from the entry itself, which leaves them out of this comparison. The
    // outline above and the size below check them instead.
    EXPECT_EQ(entry, (Business{.id = 7,
                               .name = "N",
                               .contactName = "C",
                               .contactEmail = "e@x.example",
                               .contactPhone = "555",
                               .locationName = "L",
                               .listings = entry.listings}));
    EXPECT_EQ(entry.listings->size(), 1U);
  }
}

// Absent and null listings are both refused, while an empty list is read as a business with
// nothing to show.
TEST(JobsOverview, RejectsWhatIsNotAnOverview) {
  for (const std::string& text : {
           std::string(R"([{"id": 1, "locationName": "a"}])"),  // no listings
           std::string(R"([{"id": 1, "locationName": "a", "listings": null}])"),
           R"([{"id": 1, "locationName": "a", "listings": [)" + listing(1, "Retail") + "]}]",
           std::string(R"({"retail": []})"),
       }) {
    EXPECT_THROW(readJobsOverview(text), JsonShapeError) << text;
  }
  EXPECT_TRUE(readJobsOverview("[]").empty());
}

// Calls the grouping directly with businesses built in code, because a listing without a type
// would already be refused while reading JSON.
TEST(JobsOverview, GroupingWantsListingsWithATypeAndListings) {
  Business withoutListings{.id = 1, .locationName = "a"};
  EXPECT_THROW(groupByJobType({withoutListings}), JsonShapeError);
  // The inner braces make one listing with default members, so the list is not empty and what is
  // missing is the type.
  Business untyped{.id = 1, .locationName = "a", .listings = std::vector<JobListing>{{}}};
  EXPECT_THROW(groupByJobType({untyped}), JsonShapeError);
}

TEST(OtherReplies, BusinessListOneBusinessAndNames) {
  auto businesses = readBusinessList(R"([{"id": 2, "locationName": "b"},
                                         {"id": 1, "locationName": "a"}])");
  ASSERT_EQ(businesses.size(), 2U);
  EXPECT_EQ(businesses[0].id, 2);
  EXPECT_EQ(readBusinessReply(R"({"id": 7, "locationName": "a", "listings": []})").id, 7);
  // The names keep the order of the text and are not sorted: "beta" stays before "Alpha". Members
  // other than id and name are ignored.
  EXPECT_EQ(readBusinessNames(R"([{"id": 2, "name": "beta", "extra": true}, {"id": 1,
                                  "name": "Alpha"}])"),
            (std::vector<BusinessName>{{2, "beta"}, {1, "Alpha"}}));

  // The last text has a number beyond the range of a double, which must surface as a
  // JsonShapeError like the other refusals.
  for (const char* text :
       {R"({"id": 7, "locationName": "a"})", R"([1])", "[{}]x", R"([{"id": 1e400}])"})
    EXPECT_THROW(readBusinessList(text), JsonShapeError) << text;
  for (const char* text : {R"([{"id": 1}])", R"([{"id": 1.0, "name": "a"}])",
                           R"([{"id": "1", "name": "a"}])", R"([{"name": "a"}])", R"({})"})
    EXPECT_THROW(readBusinessNames(text), JsonShapeError) << text;
}

// For example, nested(3) gives "[[[]]]", which is three levels deep.
std::string nested(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

// An array of `count` zeros: count + 1 values with the array.
std::string zeros(std::size_t count) {
  // The comma goes before each element but the first, so zeros(3) gives "[0,0,0]" and zeros(0)
  // gives "[]".
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i)
    text += i == 0 ? "0" : ",0";
  return text + "]";
}

TEST(OtherReplies, NestingAndValueCountAreBoundedBeforeAnythingIsBuilt) {
  // The bounds are met exactly; one more is refused. Keys count as values.
  const JsonBounds small{.depth = 3, .values = 6};
  // Three arrays around a zero meet the depth of 3; the next text has a fourth array and is
  // refused although that one is empty.
  EXPECT_NO_THROW(parseBoundedJson("[[[0]]]", small));
  EXPECT_THROW(parseBoundedJson("[[[[]]]]", small), JsonShapeError);
  // The array, the object, two keys and two numbers make 6 values. The added 3 in the next text is
  // the seventh.
  EXPECT_NO_THROW(parseBoundedJson(R"([{"a": 1, "b": 2}])", small));
  EXPECT_THROW(parseBoundedJson(R"([{"a": 1, "b": 2}, 3])", small), JsonShapeError);
  EXPECT_NO_THROW(parseBoundedJson(nested(kMaxJsonDepth)));

  struct Case {
    const char* name;
    std::string text;
    const char* reason;
  };
  // Long enough that a parser going one call deeper per bracket would run out of stack, so the
  // refusal has to come while the depth is still small.
  const std::string deep = std::string(std::size_t{16} << 20, '[');
  const Case cases[] = {
      {"one level too deep", nested(kMaxJsonDepth + 1), "nests deeper"},
      {"16 MiB of [", deep, "nests deeper"},
      {"deep inside a business", R"({"food": [{"id": 1, "notes": )" + deep, "nests deeper"},
  };
  for (const Case& c : cases) {
    // The same reason is expected from each reader, even where the outermost value is also the
    // wrong container, as with an array given to readBusinessesOverview: depth is reported first.
    for (const auto& read : std::initializer_list<std::function<void(std::string_view)>>{
             [](std::string_view text) { parseBoundedJson(text); },
             [](std::string_view text) { readBusinessesOverview(text); },
             [](std::string_view text) { readBusinessList(text); }}) {
      // Caught by hand and not with EXPECT_THROW because the message has to be looked at, to tell
      // this refusal from one about the shape.
      try {
        read(c.text);
        ADD_FAILURE() << c.name << ": read";
      } catch (const JsonShapeError& error) {
        EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos)
            << c.name << ": " << error.what();
      }
    }
  }
  // Four million zeros and the array: one value past the program's bound.
  try {
    // A zero is not a name record either, so only the message shows that the count was what
    // refused the text.
    readBusinessNames(zeros(kMaxJsonValues));
    ADD_FAILURE() << "read";
  } catch (const JsonShapeError& error) {
    EXPECT_NE(std::string(error.what()).find("more than"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace kivo
