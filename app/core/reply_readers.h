#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/records.h"

namespace kivo {

// One entry of the business name list: enough to pick the business a listing belongs to.
struct BusinessName {
  std::int64_t id = 0;
  std::string name;
  friend bool operator==(const BusinessName&, const BusinessName&) = default;
};

// Groups in the order the reply gives them (businesses) or first meets them (jobs).
using BusinessesByType = std::vector<std::pair<BusinessType, std::vector<Business>>>;
using JobsByType = std::vector<std::pair<JobType, std::vector<Business>>>;

// Readers of the decoded reply texts. Each throws JsonShapeError when the text is not
// JSON or not of the required shape, and never yields part of a reply.
BusinessesByType readBusinessesOverview(std::string_view text);
JobsByType readJobsOverview(std::string_view text);
std::vector<Business> readBusinessList(std::string_view text);
Business readBusinessReply(std::string_view text);
std::vector<BusinessName> readBusinessNames(std::string_view text);

// One entry per listing, under the listing's job type: its business (the id, the name,
// the contact and the location's name; no type, description, website, notes or
// address) holding only that listing. Every business must have listings.
JobsByType groupByJobType(std::vector<Business> businesses);

}  // namespace kivo
