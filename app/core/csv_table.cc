/*
 * Builds a whole spreadsheet file in memory. csvDocument() writes the byte-order mark, then passes
 * the headings and the rows through one shared lambda, which separates the cells and ends the
 * record, while appendCsvField() guards and quotes each cell.
 */
#include "app/core/csv_table.h"

#include <variant>

namespace kivo {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kRecordEnd = "\r\n";

bool startsLikeAFormula(std::string_view text) {
  if (text.empty())
    return false;
  switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      return true;
    default:
      return false;
  }
}

// Quotes inside a quoted field are doubled.
void appendDoublingQuotes(std::string& out, std::string_view text) {
  // Each pass copies up to and including a quote, adds a second one and drops that part from the
  // view, so a"b becomes a""b.
  for (std::size_t quote = text.find('"'); quote != std::string_view::npos;
       quote = text.find('"')) {
    out.append(text.substr(0, quote + 1));
    out += '"';
    text.remove_prefix(quote + 1);
  }
  out.append(text);
}

}  // namespace

void appendCsvField(std::string& out, std::string_view text) {
  // The guard goes inside the quotes when both are needed: =A1,B1 becomes "'=A1,B1".
  const std::string_view guard = startsLikeAFormula(text) ? "'" : "";
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(guard);
    out.append(text);
    return;
  }
  out += '"';
  out.append(guard);
  appendDoublingQuotes(out, text);
  out += '"';
}

std::string csvDocument(const std::vector<std::string>& headings, const DatasheetRows& rows) {
  std::string out(kByteOrderMark);
  auto appendRecord = [&out](const auto& cells, auto&& textOf) {
    bool first = true;
    for (const auto& cell : cells) {
      if (!first)
        out += ',';
      first = false;
      appendCsvField(out, textOf(cell));
    }
    out.append(kRecordEnd);
  };
  appendRecord(headings, [](const std::string& heading) { return std::string_view(heading); });
  // next() takes no index and signals no end here, so the count alone bounds the loop.
  for (std::size_t i = 0; i < rows.count; ++i)
    appendRecord(rows.next(), [](const runtime::DatasheetCell& cell) {
      const auto* text = std::get_if<std::string>(&cell);
      return text != nullptr ? std::string_view(*text) : std::string_view();
    });
  return out;
}

}  // namespace kivo
