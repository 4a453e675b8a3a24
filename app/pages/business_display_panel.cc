/*
 * Turns businesses grouped by type into labelled sections for the base panel. The sections hold
 * pointers to the businesses rather than copies, so those must live as long as the panel uses
 * them.
 */
#include "app/pages/business_display_panel.h"

#include <utility>

#include "app/ui/app_icons.h"

namespace kivo {

OverviewSection BusinessHeader(BusinessType type, std::vector<const Business*> businesses) {
  return {.label = std::string(businessTypeLabel(type)),
          .icon = businessTypeIcon(type),
          .entries = std::move(businesses)};
}

BusinessDisplayPanel::BusinessDisplayPanel(std::string apiAddress)
    : OverviewDisplayPanel(&businessEntry, std::move(apiAddress)) {}

void BusinessDisplayPanel::setGroups(const SearchedGroups<BusinessType>& groups, bool widescreen) {
  setSections(sectionsInEnumerationOrder(groups, &BusinessHeader), widescreen);
}

}  // namespace kivo
