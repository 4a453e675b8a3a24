/*
 * Supplies the business-specific parts of the overview page: its wording, its type filter and its
 * PDF export. The chosen types are kept here, while loading is left to the callback, which is
 * called for a new filter and for a plain repeat alike.
 */
#include "app/pages/businesses_overview.h"

#include <utility>

#include "app/ui/export_dialog.h"

namespace kivo {

BusinessesOverview::BusinessesOverview(Session& session, Request<BusinessesByType> overviewRequest,
                                       UpdateBusinessesCallback updateBusinessesCallback,
                                       std::function<void()> themeCallback,
                                       sigc::slot<void(bool)> updateLoggedIn)
    : OverviewPage(session, std::move(overviewRequest),
                   {.searchHintText = "Search Businesses",
                    .addLabel = "Add Business",
                    .searchName = &businessSearchName,
                    .entries = {.one = "business", .many = "businesses"}},
                   std::move(themeCallback), std::move(updateLoggedIn)),
      updateBusinessesCallback_(std::move(updateBusinessesCallback)) {
  // The page's own signal: the connection ends with the page.
  signal_export().connect([this](const std::vector<Business>& entries) {
    kivo::generatePDF(*this, ExportKind::businesses, {.selectedBusinesses = entries},
                      sessionDatasheetServices(this->session()));
  });
}

// An empty selection means no filter, so the button loses its highlight. The choice is stored
// before the callback runs, which lets a later _repeatRequest ask for the same types.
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
  // Index 0 is the single group that _filterChips builds; both must use kBusinessTypes so that
  // chips and types stay matched.
  setFilters(chosenValues(kBusinessTypes, chips.at(0)));
}

}  // namespace kivo
