/*
 * Keeps the job type and offer type filters of the job listings page and starts its PDF export.
 * Chosen chips pass through _applyFilterChips to setFilters, which stores them and asks for a new
 * result through updateJobsCallback_. _filterChips builds the chips from the same stored sets, so
 * they reflect the filters last applied.
 */
#include "app/pages/jobs_overview.h"

#include <utility>

#include "app/ui/export_dialog.h"

namespace kivo {

JobsOverview::JobsOverview(Session& session, Request<JobsByType> overviewRequest,
                           UpdateJobsCallback updateJobsCallback,
                           std::function<void()> themeCallback,
                           sigc::slot<void(bool)> updateLoggedIn)
    : OverviewPage(session, std::move(overviewRequest),
                   {.searchHintText = "Search Job Listings",
                    .addLabel = "Add Job Listing",
                    .searchName = &listingSearchName,
                    .entries = {.one = "job listing", .many = "job listings"}},
                   std::move(themeCallback), std::move(updateLoggedIn)),
      updateJobsCallback_(std::move(updateJobsCallback)) {
  // The page's own signal: the connection ends with the page.
  signal_export().connect([this](const std::vector<Business>& entries) {
    kivo::generatePDF(*this, ExportKind::jobs, {.selectedJobs = entries},
                      sessionDatasheetServices(this->session()));
  });
}

void JobsOverview::setFilters(std::optional<std::vector<JobType>> selectedJobTypes,
                              std::optional<std::vector<OfferType>> selectedOfferTypes) {
  // An absent set keeps the stored filter, whereas a present but empty one clears it.
  if (selectedJobTypes)
    selectedJobTypes_ = std::move(*selectedJobTypes);
  if (selectedOfferTypes)
    selectedOfferTypes_ = std::move(*selectedOfferTypes);
  filterButton().setHighlighted(!selectedJobTypes_.empty());
  // Both stored sets go out even if just one changed. The last argument is an empty function, so
  // the callback must test it before calling.
  updateJobsCallback_(selectedJobTypes_, selectedOfferTypes_, {});
}

void JobsOverview::_repeatRequest(std::function<void()> done) {
  // No sets: the home shell repeats the request with its current filters.
  updateJobsCallback_(std::nullopt, std::nullopt, std::move(done));
}

std::vector<FilterChips> JobsOverview::_filterChips() const {
  return {filterChips("Job Type Filters:", kJobTypes, jobTypeLabel, selectedJobTypes_),
          filterChips("Offer Type Filters:", kOfferTypes, offerTypeLabel, selectedOfferTypes_)};
}

void JobsOverview::_applyFilterChips(const std::vector<FilterChips>& chips) {
  // The positions must match the order in _filterChips: 0 holds job types, 1 offer types. With
  // fewer than two groups, at() throws.
  setFilters(chosenValues(kJobTypes, chips.at(0)), chosenValues(kOfferTypes, chips.at(1)));
}

}  // namespace kivo
