#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kivo::runtime {

// A glyph of the Material Icons font, drawn 24 points high.
struct DatasheetGlyph {
  char32_t codePoint = 0;
};

// Pictures stand in a 24-point box at four pixels per point: a picture is
// fitted to this many pixels on its longer side before it is handed over.
inline constexpr int kDatasheetImagePixels = 96;

// A decoded picture, fitted into a 24-point box with rounded corners:
// premultiplied ARGB words (cairo's ARGB32), row after row without padding.
struct DatasheetImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// A text cell wraps within its column; an empty text is an empty cell.
using DatasheetCell = std::variant<std::string, DatasheetGlyph, DatasheetImage>;

// Everything a datasheet shows: a header on the first page (the logo, the
// title, the stamp) over one table whose heading row repeats on every page.
struct Datasheet {
  // The name of the file, without a folder.
  std::string fileName{};
  std::string title{};
  std::string stamp{};
  // The header's logo, as SVG text.
  std::string logoSvg{};
  // One per column, in points; scaled by one factor to the table's width
  // when they do not add up to it.
  std::vector<double> columnWidths{};
  std::vector<std::string> headings{};
  // The body rows, one cell per column in each, made one at a time as the
  // pages are laid out: `nextRow` is called `rowCount` times, in order, on
  // the printer's thread, so it must use only what it owns.
  std::size_t rowCount = 0;
  std::function<std::vector<DatasheetCell>()> nextRow{};
};

// How a datasheet ended: the path of the written file, or what failed, in
// words for the user.
struct DatasheetOutcome {
  std::optional<std::string> path;
  std::string failure;
};

// One datasheet being made. The work runs on a thread of its own; the signals
// are emitted on the main loop. Dropping the last reference, or cancel(),
// stops it: nothing more is emitted and no file is left behind.
class DatasheetPrintJob {
 public:
  virtual ~DatasheetPrintJob() = default;
  virtual void cancel() = 0;

  // The number of pages laid out and written so far; not every page is
  // reported when the main loop is slower than the writer.
  sigc::signal<void(int)>& signal_pages_written() { return pagesWritten_; }
  // Emitted once, unless cancelled.
  sigc::signal<void(const DatasheetOutcome&)>& signal_finished() { return finished_; }

 private:
  sigc::signal<void(int)> pagesWritten_;
  sigc::signal<void(const DatasheetOutcome&)> finished_;
};

// The PDF datasheet service of the printing plug-in. UI thread only.
class DatasheetPrinter {
 public:
  virtual ~DatasheetPrinter() = default;

  // Fetches the two fonts (Noto Sans Display Medium for text, Material Icons
  // for glyphs) from the web-font service at `fontService` (falling back to
  // the same families installed on this machine), lays the datasheet out on
  // landscape US Letter pages, and writes it into a folder only the user may
  // enter (in the user's runtime folder), replacing a file of the same name.
  [[nodiscard]] virtual std::shared_ptr<DatasheetPrintJob> print(Datasheet datasheet,
                                                                 std::string fontService) = 0;
  // Writes the bytes that `contents` makes into the same folder as the
  // datasheets, under a temporary name renamed to `fileName` once complete.
  // `contents` is called once, on the printer's thread, so it must use only
  // what it owns. No pages are reported.
  [[nodiscard]] virtual std::shared_ptr<DatasheetPrintJob> save(
      std::string fileName, std::function<std::string()> contents) = 0;
  // Hands a written file to the desktop's default application for it, without
  // waiting for an answer.
  virtual void openWithDefault(const std::string& path) = 0;
};

}  // namespace kivo::runtime
