/*
 * Turns groups of job listings into labelled sections for the base panel, which lays them out.
 */
#include "app/pages/job_display_panel.h"

#include <utility>

#include "app/ui/app_icons.h"

namespace kivo {

OverviewSection JobHeader(JobType type, std::vector<const Business*> entries) {
  return {.label = std::string(jobTypeLabel(type)),
          .icon = jobTypeIcon(type),
          .entries = std::move(entries)};
}

JobDisplayPanel::JobDisplayPanel(std::string apiAddress)
    : OverviewDisplayPanel(&jobEntry, std::move(apiAddress)) {}

// The sections hold bare pointers, so the businesses must stay alive until another call replaces
// them.
void JobDisplayPanel::setGroups(const SearchedGroups<JobType>& groups, bool widescreen) {
  setSections(sectionsInEnumerationOrder(groups, &JobHeader), widescreen);
}

}  // namespace kivo
