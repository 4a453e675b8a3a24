#pragma once

#include "app/pages/overview_display_panel.h"

namespace kivo {

// One section of the businesses overview: the type's label and icon over its
// businesses.
OverviewSection BusinessHeader(BusinessType type, std::vector<const Business*> businesses);

// The businesses of the overview, one section per business type in the
// enumeration's order.
class BusinessDisplayPanel : public OverviewDisplayPanel {
 public:
  // `apiAddress`: the server whose logos the cards show.
  explicit BusinessDisplayPanel(std::string apiAddress);
  void setGroups(const SearchedGroups<BusinessType>& groups, bool widescreen);
};

}  // namespace kivo
