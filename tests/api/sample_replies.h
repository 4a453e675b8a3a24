/*
 * Builds large JSON replies as text for tests that need realistic volume. The overview is put
 * together from several calls of the array builder, so both kinds of reply have business objects
 * of the same form. The output depends on the two counts alone and is the same at each call.
 */
#pragma once

#include <string>

namespace kivo::test {

// Replies of the size a large directory gives: `businesses` businesses, each with
// `listingsEach` listings, with texts of realistic length (accents included).

// The jobs overview and the business list: an array of business objects.
inline std::string sampleBusinessArray(int businesses, int listingsEach) {
  static constexpr const char* kJobTypes[] = {"retail",    "customerService", "foodService",
                                              "education", "maintenance",     "manufacturing",
                                              "other"};
  static constexpr const char* kOfferTypes[] = {"job", "internship", "apprenticeship"};
  std::string text = "[";
  // Runs on across businesses, so listing ids do not repeat within an array. With two listings
  // each, the second business starts at listingId 2, which gives id 3, "foodService" and
  // "apprenticeship".
  int listingId = 0;
  for (int b = 0; b < businesses; ++b) {
    std::string id = std::to_string(b + 1);
    text += (b ? ",\n" : "") + std::string(R"({"id":)") + id + R"(,"name":"Caf\u00e9 Number )" +
            id +
            R"(","description":"A family business on the corner, open since 1987, with fresh )"
            R"(bread every morning.\nAsk for the manager.","website":"https://business)" +
            id + R"(.example","contactName":"Zo\u00eb Martin","contactEmail":"contact@business)" +
            id + R"(.example","contactPhone":"(555) 010-)" + std::to_string(1000 + b % 9000) +
            R"(","notes":null,"locationName":"Main Street )" + id +
            R"(","locationAddress":"12 Main Street, Springfield","listings":[)";
    // As 7 and 3 have no common factor, 21 listings in a row cover each pairing of job type and
    // offer type once.
    for (int l = 0; l < listingsEach; ++l, ++listingId) {
      text += (l ? "," : "") + std::string(R"({"id":)") + std::to_string(listingId + 1) +
              R"(,"businessId":)" + id +
              R"(,"name":"Shop Assistant","description":"Help customers, keep the shelves )"
              R"(stocked and run the till on weekends.","type":")" +
              kJobTypes[listingId % 7] + R"(","offerType":")" + kOfferTypes[listingId % 3] +
              R"(","wage":"$15.50/h","link":"https://apply.example/)" +
              std::to_string(listingId + 1) + "\"}";
    }
    text += "]}";
  }
  return text + "]";
}

// The businesses overview: the same businesses spread over the six type groups.
inline std::string sampleBusinessesOverview(int businesses, int listingsEach) {
  static constexpr const char* kTypes[] = {"food",          "shop",          "outdoors",
                                           "manufacturing", "entertainment", "other"};
  std::string text = "{";
  // The division rounds down and the last group takes what is left: 20 businesses give five groups
  // of 3 and a last one of 5. With fewer than 6, the first five groups are empty arrays.
  int perGroup = businesses / 6;
  for (int g = 0; g < 6; ++g) {
    int count = g == 5 ? businesses - 5 * perGroup : perGroup;
    // Each call numbers its businesses and listings from 1, so ids repeat from group to group.
    text += (g ? "," : "") + std::string("\"") + kTypes[g] +
            "\":" + sampleBusinessArray(count, listingsEach);
  }
  return text + "}";
}

}  // namespace kivo::test
