/*
 * Builds two JSON records by hand: a listing, and a business that holds that listing beside a
 * second one derived from it. Both are returned by value, so a caller may change members without
 * touching what another call returns.
 */
#include "tests/records_json.h"

namespace kivo::test {

Json welderListing() {
  return Json{{"id", 31},
              {"businessId", 7},
              {"name", "Welder"},
              {"description", "Joins steel frames"},
              {"type", "manufacturing"},
              {"offerType", "apprenticeship"},
              {"wage", "$18 an hour"},
              {"link", "https://www.cafeluna.example/jobs/welder"}};
}

Json cafeLuna() {
  // The copy keeps businessId 7, the wage and the link; a member added to the welder's listing
  // appears here too.
  Json barista = welderListing();
  barista["id"] = 32;
  barista["name"] = "Barista";
  barista["description"] = "Makes the coffee";
  barista["type"] = "foodService";
  barista["offerType"] = "job";
  return Json{{"id", 7},
              {"name", "Cafe Luna"},
              {"description", "Coffee and cake"},
              {"type", "food"},
              {"website", "https://www.cafeluna.example/menu"},
              {"contactName", "Ada Park"},
              {"contactEmail", "ada@cafeluna.example"},
              {"contactPhone", "(555) 555-0101"},
              {"notes", "Closed on Mondays"},
              {"locationName", "Cafe Luna"},
              {"locationAddress", "1 Main St"},
              {"listings", Json::array({welderListing(), barista})}};
}

}  // namespace kivo::test
