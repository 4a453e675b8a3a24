#pragma once

#include "app/pages/overview_display_panel.h"

namespace kivo {

// One section of the job listings overview: the job type's label and icon
// over its entries.
OverviewSection JobHeader(JobType type, std::vector<const Business*> entries);

// The job listing entries of the overview, one section per job type in the
// enumeration's order.
class JobDisplayPanel : public OverviewDisplayPanel {
 public:
  // `apiAddress`: the server whose logos the cards show.
  explicit JobDisplayPanel(std::string apiAddress);
  void setGroups(const SearchedGroups<JobType>& groups, bool widescreen);
};

}  // namespace kivo
