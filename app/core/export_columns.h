#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace kivo {

// The columns a business datasheet can show, in the order the chips offer them.
enum class DataTypeBusiness {
  logo,
  name,
  description,
  type,
  website,
  contactName,
  contactEmail,
  contactPhone,
  notes
};

// The columns a job listing datasheet can show, in the order the chips offer them.
enum class DataTypeJob { businessName, name, description, type, offerType, wage, link };

inline constexpr std::array kDataTypesBusiness{
    DataTypeBusiness::logo,         DataTypeBusiness::name,         DataTypeBusiness::description,
    DataTypeBusiness::type,         DataTypeBusiness::website,      DataTypeBusiness::contactName,
    DataTypeBusiness::contactEmail, DataTypeBusiness::contactPhone, DataTypeBusiness::notes};
inline constexpr std::array kDataTypesJob{
    DataTypeJob::businessName, DataTypeJob::name, DataTypeJob::description, DataTypeJob::type,
    DataTypeJob::offerType,    DataTypeJob::wage, DataTypeJob::link};

// The chip labels, which are also the datasheet's column headings.
std::string_view dataTypeFriendlyBusiness(DataTypeBusiness column);
std::string_view dataTypeFriendlyJob(DataTypeJob column);

// Where a column stands on the page: lower first, each priority used once.
int dataTypePriorityBusiness(DataTypeBusiness column);
int dataTypePriorityJob(DataTypeJob column);

// A choice of columns: each value at most once, in the order it was chosen.
template <typename Column>
using ColumnChoice = std::vector<Column>;

// Adds `column` to the end of the choice when `selected` and it is not there
// yet; removes it when not `selected`.
template <typename Column>
void setColumnChosen(ColumnChoice<Column>& choice, Column column, bool selected) {
  std::erase(choice, column);
  if (selected)
    choice.push_back(column);
}

// The same columns in the order they stand on the page; `choice` is left as it is.
ColumnChoice<DataTypeBusiness> sortDataTypesBusiness(const ColumnChoice<DataTypeBusiness>& choice);
ColumnChoice<DataTypeJob> sortDataTypesJob(const ColumnChoice<DataTypeJob>& choice);

// The width of the datasheet's table in points (landscape US Letter less two
// margins of 24).
inline constexpr double kDatasheetTableWidth = 744;

// The width of each column of a sorted choice, in the choice's order. Business
// columns are in points; the fixed ones take what they need and the text
// columns share the rest, the description three times as much as the others.
// Job columns are shares of the table width that need not add up to one.
std::vector<double> businessColumnSizes(const ColumnChoice<DataTypeBusiness>& sortedChoice);
std::vector<double> jobColumnSizes(const ColumnChoice<DataTypeJob>& sortedChoice);

// `sizes` scaled by one factor so that they add up to `total`; unchanged when
// they add up to nothing.
std::vector<double> scaledToWidth(std::vector<double> sizes, double total);

}  // namespace kivo
