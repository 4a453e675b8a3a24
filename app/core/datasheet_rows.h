#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/export_columns.h"
#include "app/core/records.h"
#include "runtime/services/datasheet_printer.h"

namespace kivo {

using DatasheetRow = std::vector<runtime::DatasheetCell>;

// The column headings of a sorted choice.
std::vector<std::string> businessHeadings(const ColumnChoice<DataTypeBusiness>& sortedChoice);
std::vector<std::string> jobHeadings(const ColumnChoice<DataTypeJob>& sortedChoice);

// Rows made one at a time, in order, each once (see runtime::Datasheet): the
// records move in, and the cells are made on the printer's thread.
struct DatasheetRows {
  std::size_t count = 0;
  std::function<DatasheetRow()> next;
};

// One row per business. `logos` holds each business's logo, in the same order,
// when the choice has the logo column: its picture, or nothing when the server
// refused it or sent no picture it may have, and the type's glyph stands in.
DatasheetRows businessRows(std::vector<Business> businesses,
                           ColumnChoice<DataTypeBusiness> sortedChoice,
                           std::vector<std::optional<runtime::DatasheetImage>> logos);

// The same rows with text alone, for a spreadsheet: the logo column holds
// the address the server serves the logo at (under `apiAddress`).
DatasheetRows businessTextRows(std::vector<Business> businesses,
                               ColumnChoice<DataTypeBusiness> sortedChoice, std::string apiAddress);

// One row per listing of each entry, entries and listings in their order.
// The entries are shared, never changed, so the rows can be made on another thread.
DatasheetRows jobRows(std::shared_ptr<const std::vector<Business>> entries,
                      ColumnChoice<DataTypeJob> sortedChoice);

// "1,000"
std::string groupedNumber(std::size_t number);

}  // namespace kivo
