#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <functional>
#include <optional>
#include <string>

#include "runtime/services/datasheet_printer.h"

namespace kivo::printing {

// Landscape US Letter with 24 points of margin on every side.
struct DatasheetPage {
  static constexpr double kWidth = 792;
  static constexpr double kHeight = 612;
  static constexpr double kMargin = 24;
  static constexpr double kTableWidth = kWidth - 2 * kMargin;
};

// Called after each page has gone to `write`, with the number of pages so
// far; returning false stops the document.
using PageWritten = std::function<bool(int)>;

// Lays `sheet` out as a PDF and hands the bytes to `write` page by page, as
// each page is finished, so that no page is held until the end. Text uses
// `fonts`, which must know the families of document_fonts.h; the fonts are
// embedded as subsets. Takes the rows from `sheet`. Gives what failed, or
// nothing.
std::optional<std::string> writeDatasheetPdf(runtime::Datasheet& sheet, PangoFontMap* fonts,
                                             cairo_write_func_t write, void* closure,
                                             const PageWritten& pageWritten);

}  // namespace kivo::printing
