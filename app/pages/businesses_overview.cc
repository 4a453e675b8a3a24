#include "app/pages/businesses_overview.h"

#include <utility>

namespace kivo {

BusinessesOverview::BusinessesOverview(Request<BusinessesByType> overviewRequest,
                                       UpdateBusinessesCallback updateBusinessesCallback,
                                       std::function<void()> themeCallback,
                                       sigc::slot<void(bool)> updateLoggedIn)
    : OverviewPage(std::move(overviewRequest),
                   {.searchHintText = "Search Businesses",
                    .addLabel = "Add Business",
                    .searchName = &businessSearchName},
                   std::move(themeCallback), std::move(updateLoggedIn)),
      updateBusinessesCallback_(std::move(updateBusinessesCallback)) {}

void BusinessesOverview::setFilters(std::vector<BusinessType> selectedBusinessTypes) {
  selectedBusinessTypes_ = std::move(selectedBusinessTypes);
  filterButton().setHighlighted(!selectedBusinessTypes_.empty());
  updateBusinessesCallback_(selectedBusinessTypes_, {});
}

void BusinessesOverview::_repeatRequest(std::function<void()> done) {
  updateBusinessesCallback_(selectedBusinessTypes_, std::move(done));
}

std::vector<FilterChips> BusinessesOverview::_filterChips() const {
  return {filterChips("", kBusinessTypes, businessTypeLabel, selectedBusinessTypes_)};
}

void BusinessesOverview::_applyFilterChips(const std::vector<FilterChips>& chips) {
  setFilters(chosenValues(kBusinessTypes, chips.at(0)));
}

}  // namespace kivo
