/*
 * Builds the businesses and job listings that tests use as sample data. The numbered ones differ
 * only in their id and the name made from it, while the saved pair has its fields filled in and
 * belongs together through business id 4.
 */
#include "tests/test_records.h"

#include <string>

namespace kivo::test {

Business numberedBusiness(std::int64_t id, std::optional<BusinessType> type) {
  return Business{.id = id, .name = "Business " + std::to_string(id), .type = type};
}

std::vector<Business> numberedBusinesses(std::int64_t count, std::optional<JobListing> listing) {
  std::vector<Business> businesses;
  // Ids start at 1, so a count of 3 gives "Business 1" to "Business 3", and 0 gives an empty list.
  for (std::int64_t id = 1; id <= count; ++id) {
    businesses.push_back(numberedBusiness(id));
    // Each business gets its own copy of the same listing, whose businessId is left as passed in.
    if (listing)
      businesses.back().listings = std::vector<JobListing>{*listing};
  }
  return businesses;
}

Business savedBusiness() {
  return Business{.id = 4,
                  .name = "Cafe",
                  .description = "Coffee and cake",
                  .type = BusinessType::food,
                  .website = "https://www.cafe.example",
                  .contactName = "Ann",
                  .contactEmail = "ann@cafe.example",
                  .contactPhone = "(555) 010-2000",
                  .locationName = "Main St",
                  .locationAddress = "1 Main St",
                  .listings = std::vector<JobListing>{}};
}

JobListing savedListing() {
  return JobListing{.id = 40,
                    .businessId = 4,
                    .name = "Barista",
                    .description = "Makes coffee",
                    .type = JobType::foodService,
                    .offerType = OfferType::job,
                    .wage = "$15/h",
                    .link = "https://www.cafe.example/jobs"};
}

}  // namespace kivo::test
