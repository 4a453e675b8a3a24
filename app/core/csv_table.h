#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/core/datasheet_rows.h"

namespace kivo {

// One field of a spreadsheet file (RFC 4180). A text that begins with "=",
// "+", "-", "@", a tab or a carriage return gets a leading "'", so that no
// spreadsheet program reads it as a formula; a field that holds a comma, a
// quote, CR or LF is quoted, with its quotes doubled.
void appendCsvField(std::string& out, std::string_view text);

// The whole file, in UTF-8 with a byte-order mark (without it spreadsheet
// programs on some desktops read the accents in their own code page): the
// heading record, then one record per row, in order, each ended by CRLF.
// A cell that holds no text (a glyph or a picture) is written empty.
std::string csvDocument(const std::vector<std::string>& headings, const DatasheetRows& rows);

}  // namespace kivo
