/*
 * Turns decoded reply texts into business records and name lists, and regroups businesses by the
 * job type of their listings. Lists of businesses are converted record by record as the JSON
 * helpers hand them over; a single business and the name list are parsed whole first. The jobs
 * overview is read as a flat array and then given to the grouping function, which consumes it. A
 * shape error leaves by exception, so a partly filled result is discarded.
 */
#include "app/core/reply_readers.h"

#include <algorithm>
#include <array>
#include <optional>

#include "app/core/json_records.h"

namespace kivo {

namespace {

const Json& requireArray(const Json& json, const char* what) {
  if (!json.is_array())
    throw JsonShapeError(std::string(what) + " is not a JSON array");
  return json;
}

std::vector<Business> readBusinessArray(std::string_view text) {
  std::vector<Business> businesses;
  forEachRecord(text, [&businesses](const Json& record) {
    businesses.push_back(Business::fromJson(record));
  });
  return businesses;
}

}  // namespace

BusinessesByType readBusinessesOverview(std::string_view text) {
  BusinessesByType groups;
  // Points into groups, so it is only good until groups grows; the key callback sets it anew after
  // each possible growth. The record callback relies on a key having been seen first.
  std::vector<Business>* group = nullptr;
  BusinessType type{};
  forEachGroupedRecord(
      text,
      [&](const std::string& key) {
        auto named = businessTypeFromWireName(key);
        if (!named)
          throw JsonShapeError("\"" + key + "\" is not a business type");
        type = *named;
        // A key given twice keeps its first place and its last array, as in a
        // parse tree.
        auto same = std::find_if(groups.begin(), groups.end(),
                                 [&](const auto& existing) { return existing.first == type; });
        // For keys X, Y, X the second X finds the first entry, empties it and refills it, giving
        // X, Y with the last records of X.
        if (same == groups.end())
          same = groups.emplace(groups.end(), type, std::vector<Business>{});
        group = &same->second;
        group->clear();
      },
      [&](const Json& record) { group->push_back(Business::fromJson(record, type)); });
  return groups;
}

// What a job listing entry, its detail screen, its form and the job export
// use of the business: not its description, website, notes or address, which
// would otherwise be held once per listing.
Business entryShell(const Business& business) {
  return Business{.id = business.id,
                  .name = business.name,
                  .contactName = business.contactName,
                  .contactEmail = business.contactEmail,
                  .contactPhone = business.contactPhone,
                  .locationName = business.locationName};
}

JobsByType groupByJobType(std::vector<Business> businesses) {
  // Checked and counted first, so that every group is made at its size.
  std::array<std::size_t, kJobTypes.size()> sizes{};
  for (const Business& business : businesses) {
    if (!business.listings)
      throw JsonShapeError("a business of the jobs overview has no listings");
    for (const JobListing& listing : *business.listings) {
      if (!listing.type)
        throw JsonShapeError("a listing of the jobs overview has no job type");
      // The enum value serves as the index, so job types must number from 0 to below
      // kJobTypes.size(); at() throws for a value beyond that.
      ++sizes.at(static_cast<std::size_t>(*listing.type));
    }
  }
  JobsByType groups;
  // Holds positions, not pointers, because groups may reallocate as types are added. Listings of
  // types X, Y, X give groups X, Y at positions 0 and 1, with 2 and 1 entries reserved.
  std::array<std::optional<std::size_t>, kJobTypes.size()> groupIndex{};
  for (Business& business : businesses) {
    std::vector<JobListing> listings = std::move(*business.listings);
    const Business shell = entryShell(business);
    // Releases the long texts before the entries are built; the shell and the listings have
    // already been taken out.
    business = Business{};
    for (JobListing& listing : listings) {
      const auto type = static_cast<std::size_t>(*listing.type);
      auto& index = groupIndex.at(type);
      if (!index) {
        index = groups.size();
        groups.emplace_back(*listing.type, std::vector<Business>{});
        groups.back().second.reserve(sizes.at(type));
      }
      Business entry = shell;
      entry.listings.emplace();
      entry.listings->reserve(1);
      entry.listings->push_back(std::move(listing));
      groups[*index].second.push_back(std::move(entry));
    }
  }
  return groups;
}

JobsByType readJobsOverview(std::string_view text) {
  return groupByJobType(readBusinessArray(text));
}

std::vector<Business> readBusinessList(std::string_view text) {
  return readBusinessArray(text);
}

Business readBusinessReply(std::string_view text) {
  return Business::fromJson(parseBoundedJson(text));
}

std::vector<BusinessName> readBusinessNames(std::string_view text) {
  Json reply = parseBoundedJson(text);
  std::vector<BusinessName> names;
  names.reserve(requireArray(reply, "the reply").size());
  for (const Json& element : reply) {
    if (!element.is_object())
      throw JsonShapeError("a business name entry is not a JSON object");
    names.push_back({json_rules::requiredWholeNumber(element, "id"),
                     json_rules::requiredText(element, "name")});
  }
  return names;
}

}  // namespace kivo
