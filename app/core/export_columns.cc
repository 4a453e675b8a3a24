/*
 * Holds the rules for the columns of both datasheets: their headings, their order on the page and
 * their widths. A choice is sorted first, and the widths are then worked out in that sorted order,
 * one per column, so that headings, widths and cells line up by index. Business widths are points
 * and job widths are relative shares; scaledToWidth() brings either to a given total. The
 * functions keep no state and leave the caller's choice untouched.
 */
#include "app/core/export_columns.h"

#include <algorithm>
#include <numeric>

namespace kivo {
namespace {

template <typename Column, typename Priority>
ColumnChoice<Column> sortedByPriority(ColumnChoice<Column> choice, Priority priority) {
  // Sorts the by-value copy with the priority as the key. std::ranges::sort is not stable, which
  // does not matter while no two columns share a priority.
  std::ranges::sort(choice, {}, priority);
  return choice;
}

bool chosen(const ColumnChoice<DataTypeBusiness>& choice, DataTypeBusiness column) {
  return std::ranges::find(choice, column) != choice.end();
}

}  // namespace

std::string_view dataTypeFriendlyBusiness(DataTypeBusiness column) {
  switch (column) {
    case DataTypeBusiness::logo:
      return "Logo";
    case DataTypeBusiness::name:
      return "Name";
    case DataTypeBusiness::description:
      return "Description";
    case DataTypeBusiness::type:
      return "Type";
    case DataTypeBusiness::website:
      return "Website";
    case DataTypeBusiness::contactName:
      return "Contact Name";
    case DataTypeBusiness::contactEmail:
      return "Contact Email";
    case DataTypeBusiness::contactPhone:
      return "Contact Phone";
    case DataTypeBusiness::notes:
      return "Notes";
  }
  return {};
}

std::string_view dataTypeFriendlyJob(DataTypeJob column) {
  switch (column) {
    case DataTypeJob::businessName:
      return "Business Name";
    case DataTypeJob::name:
      return "Job Listing Name";
    case DataTypeJob::description:
      return "Description";
    case DataTypeJob::type:
      return "Job Type";
    case DataTypeJob::offerType:
      return "Offer Type";
    case DataTypeJob::wage:
      return "Wage Information";
    case DataTypeJob::link:
      return "Additional Info Link";
  }
  return {};
}

int dataTypePriorityBusiness(DataTypeBusiness column) {
  // The enum's declaration order is the page order, so moving an enumerator moves its column.
  return static_cast<int>(column);
}

int dataTypePriorityJob(DataTypeJob column) {
  // The added 1 shifts every job column alike; only the relative order counts, as job and business
  // columns are never sorted together.
  return static_cast<int>(column) + 1;
}

ColumnChoice<DataTypeBusiness> sortDataTypesBusiness(const ColumnChoice<DataTypeBusiness>& choice) {
  return sortedByPriority(choice, dataTypePriorityBusiness);
}

ColumnChoice<DataTypeJob> sortDataTypesJob(const ColumnChoice<DataTypeJob>& choice) {
  return sortedByPriority(choice, dataTypePriorityJob);
}

std::vector<double> businessColumnSizes(const ColumnChoice<DataTypeBusiness>& sortedChoice) {
  // Fixed widths: a 24-point logo or glyph with its padding, and what a type
  // label, a contact name and a phone number need.
  double budget = kDatasheetTableWidth;
  // These four widths are written again in the switch below. Both places have to change together,
  // or the columns no longer add up to the table width.
  for (auto [column, width] :
       {std::pair{DataTypeBusiness::logo, 32.0}, std::pair{DataTypeBusiness::type, 68.0},
        std::pair{DataTypeBusiness::contactName, 72.0},
        std::pair{DataTypeBusiness::contactPhone, 76.0}})
    if (chosen(sortedChoice, column))
      budget -= width;
  const auto shareColumns = std::ranges::count_if(sortedChoice, [](DataTypeBusiness column) {
    return column == DataTypeBusiness::name || column == DataTypeBusiness::website ||
           column == DataTypeBusiness::contactEmail || column == DataTypeBusiness::notes;
  });
  // Description counts as three shares. For logo, name and description the budget is 744 - 32 =
  // 712 and the shares are 1 + 3 = 4, so a unit is 178 and the widths are 32, 178 and 534.
  const double shares = static_cast<double>(shareColumns) +
                        (chosen(sortedChoice, DataTypeBusiness::description) ? 3 : 0);
  // With fixed columns alone there is nothing to share and no division by zero; logo and type then
  // come to 100 points, not 744.
  const double unit = shares > 0 ? budget / shares : 0;

  std::vector<double> sizes;
  for (DataTypeBusiness column : sortedChoice) {
    switch (column) {
      case DataTypeBusiness::logo:
        sizes.push_back(32);
        break;
      case DataTypeBusiness::type:
        sizes.push_back(68);
        break;
      case DataTypeBusiness::contactName:
        sizes.push_back(72);
        break;
      case DataTypeBusiness::contactPhone:
        sizes.push_back(76);
        break;
      case DataTypeBusiness::description:
        sizes.push_back(3 * unit);
        break;
      case DataTypeBusiness::name:
      case DataTypeBusiness::website:
      case DataTypeBusiness::contactEmail:
      case DataTypeBusiness::notes:
        sizes.push_back(unit);
        break;
    }
  }
  return sizes;
}

std::vector<double> jobColumnSizes(const ColumnChoice<DataTypeJob>& sortedChoice) {
  std::vector<double> sizes;
  for (DataTypeJob column : sortedChoice) {
    switch (column) {
      // Taken together, all seven job columns come to 1.25, so these shares give proportions and
      // not final widths.
      case DataTypeJob::businessName:
      case DataTypeJob::name:
      case DataTypeJob::link:
        sizes.push_back(0.2);
        break;
      case DataTypeJob::description:
        sizes.push_back(0.3);
        break;
      case DataTypeJob::type:
      case DataTypeJob::offerType:
        sizes.push_back(0.1);
        break;
      case DataTypeJob::wage:
        sizes.push_back(0.15);
        break;
    }
  }
  return sizes;
}

std::vector<double> scaledToWidth(std::vector<double> sizes, double total) {
  const double sum = std::accumulate(sizes.begin(), sizes.end(), 0.0);
  // An empty list, or one of zeros, would otherwise divide by zero.
  if (sum <= 0)
    return sizes;
  // Keeps the proportions: 32 and 68 scaled to 744 become 238.08 and 505.92.
  for (double& size : sizes)
    size *= total / sum;
  return sizes;
}

}  // namespace kivo
