#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/pages/business_display_panel.h"
#include "app/pages/overview_page.h"

namespace kivo {

// The first page of the home shell: every business of the directory, grouped
// by business type. Its filter is the set of business types the server sends.
class BusinessesOverview : public OverviewPage<BusinessType, BusinessDisplayPanel> {
 public:
  // Repeats the request (with a new filter, or the current one for none);
  // `done` runs once the new result has been handed over.
  using UpdateBusinessesCallback = std::function<void(
      std::optional<std::vector<BusinessType>> typeFilters, std::function<void()> done)>;

  BusinessesOverview(Session& session, Request<BusinessesByType> overviewRequest,
                     UpdateBusinessesCallback updateBusinessesCallback,
                     std::function<void()> themeCallback, sigc::slot<void(bool)> updateLoggedIn);

  // Applies a new filter: the home shell repeats the request with it.
  void setFilters(std::vector<BusinessType> selectedBusinessTypes);
  [[nodiscard]] const std::vector<BusinessType>& selectedBusinessTypes() const {
    return selectedBusinessTypes_;
  }

 private:
  void _repeatRequest(std::function<void()> done) override;
  [[nodiscard]] std::vector<FilterChips> _filterChips() const override;
  void _applyFilterChips(const std::vector<FilterChips>& chips) override;

  UpdateBusinessesCallback updateBusinessesCallback_;
  std::vector<BusinessType> selectedBusinessTypes_;
};

}  // namespace kivo
