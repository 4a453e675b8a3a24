#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/pages/job_display_panel.h"
#include "app/pages/overview_page.h"

namespace kivo {

// The second page of the home shell: one entry per job listing, grouped by
// job type. Its filters are the job types and the offer types the server
// sends; only the job types colour the filter button.
class JobsOverview : public OverviewPage<JobType, JobDisplayPanel> {
 public:
  // Repeats the request; each set given becomes the new filter of its kind,
  // a set not given keeps the current one. `done` runs once the new result
  // has been handed over.
  using UpdateJobsCallback = std::function<void(std::optional<std::vector<JobType>> typeFilters,
                                                std::optional<std::vector<OfferType>> offerFilters,
                                                std::function<void()> done)>;

  JobsOverview(Session& session, Request<JobsByType> overviewRequest,
               UpdateJobsCallback updateJobsCallback, std::function<void()> themeCallback,
               sigc::slot<void(bool)> updateLoggedIn);

  // Each set given replaces the page's set of its kind; the home shell then
  // repeats the request with both.
  void setFilters(std::optional<std::vector<JobType>> selectedJobTypes,
                  std::optional<std::vector<OfferType>> selectedOfferTypes);
  [[nodiscard]] const std::vector<JobType>& selectedJobTypes() const { return selectedJobTypes_; }
  [[nodiscard]] const std::vector<OfferType>& selectedOfferTypes() const {
    return selectedOfferTypes_;
  }

 private:
  void _repeatRequest(std::function<void()> done) override;
  [[nodiscard]] std::vector<FilterChips> _filterChips() const override;
  void _applyFilterChips(const std::vector<FilterChips>& chips) override;

  UpdateJobsCallback updateJobsCallback_;
  std::vector<JobType> selectedJobTypes_;
  std::vector<OfferType> selectedOfferTypes_;
};

}  // namespace kivo
