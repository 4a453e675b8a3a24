/*
 * Draws a datasheet as a paged PDF: a header on the first page, then a table whose heading row is
 * repeated on every page. Rows are pulled from the sheet one at a time, laid out to learn their
 * height, and drawn at y_, which moves down with them. A row that does not fit goes to a new page,
 * and one too tall for that is split between text lines. After each page the writer checks cairo's
 * status and asks a callback whether to go on; the entry function turns the outcome into an error
 * text or nothing.
 */
#include "plugins/printing/datasheet_pdf.h"

#include <cairo-pdf.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "plugins/printing/document_fonts.h"
#include "plugins/printing/wrapped_text.h"

namespace kivo::printing {
namespace {

using runtime::Datasheet;
using runtime::DatasheetCell;
using runtime::DatasheetGlyph;
using runtime::DatasheetImage;

// Sizes are in points. The padding applies on all four sides, so a cell's content is 8 points
// narrower than its column.
constexpr double kPadding = 4;
constexpr double kLineWidth = 1;
constexpr double kBodySize = 9;
constexpr double kHeadingSize = 10;
constexpr double kStampSize = 12;
constexpr double kTitleSize = 32;
constexpr double kTitleSpace = 8;
constexpr double kLogoHeight = 40;
constexpr double kGlyphSize = 24;
constexpr double kImageBox = 24;
constexpr double kImageRadius = 4;
// Logos come at four pixels per point: sharp on paper, small in the file.
constexpr int kImagePixels = runtime::kDatasheetImagePixels;
// The lowest y a row may reach; a row ending exactly here still fits.
constexpr double kPageBottom = DatasheetPage::kHeight - DatasheetPage::kMargin;
// #42A5F5
constexpr double kHeadingRed = 0x42 / 255.0;
// Cairo takes channels from 0 to 1: 0xA5 is 165, and 165 / 255 is about 0.65.
constexpr double kHeadingGreen = 0xA5 / 255.0;
constexpr double kHeadingBlue = 0xF5 / 255.0;

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct FontDescriptionFree {
  void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
using FontPtr = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

FontPtr font(const char* family, int weight, double size) {
  FontPtr description(pango_font_description_new());
  pango_font_description_set_family(description.get(), family);
  pango_font_description_set_weight(description.get(), static_cast<PangoWeight>(weight));
  // An absolute size is not scaled by the context's resolution; 9 is stored as 9 * 1024 = 9216
  // Pango units.
  pango_font_description_set_absolute_size(description.get(), size * PANGO_SCALE);
  return description;
}

double points(int pangoUnits) {
  return static_cast<double>(pangoUnits) / PANGO_SCALE;
}

void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius) {
  // A radius over half a side would make the corner arcs overlap. A 24x6 picture with radius 4
  // gets min(4, 12, 3) = 3.
  radius = std::min({radius, width / 2, height / 2});
  // Starts without a current point, so no stray line leads to the first arc. Cairo joins each arc
  // to the next with a straight line, which makes the sides.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + width - radius, y + radius, radius, -G_PI / 2, 0);
  cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, G_PI / 2);
  cairo_arc(cr, x + radius, y + height - radius, radius, G_PI / 2, G_PI);
  cairo_arc(cr, x + radius, y + radius, radius, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
}

// An image surface of a decoded picture; nothing when its pixels do not
// match its size.
SurfacePtr surfaceOf(const DatasheetImage& image) {
  // Negative sizes become 0 before the cast; cast directly they would turn into huge counts.
  const auto count = static_cast<std::size_t>(std::max(image.width, 0)) *
                     static_cast<std::size_t>(std::max(image.height, 0));
  // The exact count keeps the row copies below inside the pixel vector, and the upper limit bounds
  // the surface's memory.
  if (count == 0 || image.pixels.size() != count || image.width > kImagePixels ||
      image.height > kImagePixels)
    return nullptr;
  // The pixels are copied unchanged, so they must already be in cairo's ARGB32 form: native-endian
  // 32-bit values with premultiplied alpha.
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height));
  cairo_surface_flush(surface.get());
  unsigned char* target = cairo_image_surface_get_data(surface.get());
  // Cairo chooses the stride, which may be more than width * 4 bytes, so the rows are copied one
  // by one.
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < image.height; ++y)
    std::memcpy(target + static_cast<std::ptrdiff_t>(y) * stride,
                image.pixels.data() + static_cast<std::ptrdiff_t>(y) * image.width,
                static_cast<std::size_t>(image.width) * sizeof(std::uint32_t));
  // Cairo has to be told that its pixels were changed behind its back.
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

std::string utf8(char32_t codePoint) {
  std::array<char, 8> buffer{};
  // Writes at most 6 bytes and no terminator, so the returned length sets the string's end. U+E8B6
  // gives the three bytes EE A2 B6.
  const int length = g_unichar_to_utf8(static_cast<gunichar>(codePoint), buffer.data());
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// One cell, laid out: wrapped text, a glyph, or a picture.
struct LaidOutCell {
  // With neither text nor image the cell is empty and its height stays 0.
  std::unique_ptr<WrappedText> text;
  bool centred = false;  // glyphs stand in the middle of their column
  SurfacePtr image;
  double height = 0;  // of the content, without the padding
};

struct LaidOutRow {
  std::vector<LaidOutCell> cells;
  double height = 0;  // with the padding
};

class DatasheetWriter {
 public:
  DatasheetWriter(Datasheet& sheet, PangoFontMap* fonts, cairo_surface_t* surface,
                  const PageWritten& pageWritten)
      : sheet_(sheet),
        pageWritten_(pageWritten),
        cr_(cairo_create(surface)),
        context_(pango_font_map_create_context(fonts)),
        body_(font(kTextFamily, kTextWeight, kBodySize)),
        heading_(font(kTextFamily, kTextWeight, kHeadingSize)),
        stamp_(font(kTextFamily, kTextWeight, kStampSize)),
        title_(font(kTextFamily, PANGO_WEIGHT_BOLD, kTitleSize)),
        glyph_(font(kIconFamily, kIconWeight, kGlyphSize)),
        noHyphens_(pango_attr_list_new()) {
    // The list takes ownership of the attribute, which by default covers the whole text.
    pango_attr_list_insert(noHyphens_, pango_attr_insert_hyphens_new(FALSE));
    // Points are the layout unit; metrics are not hinted to a device grid.
    pango_cairo_context_set_resolution(context_.get(), 72);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context_.get(), options);
    cairo_font_options_destroy(options);
    // Keeps fractional glyph positions; rounding to whole units would shift letters visibly at 9
    // points.
    pango_context_set_round_glyph_positions(context_.get(), FALSE);
    pango_context_set_font_description(context_.get(), body_.get());

    // The given widths are only proportions: 1 and 3 become a quarter and three quarters of the
    // table's width. A sum of 0 gives columns of no width instead of a division by zero.
    const std::vector<double> given = sheet.columnWidths;
    const double sum = std::accumulate(given.begin(), given.end(), 0.0);
    columnX_.push_back(DatasheetPage::kMargin);
    for (double width : given)
      columnX_.push_back(columnX_.back() +
                         (sum > 0 ? width * DatasheetPage::kTableWidth / sum : 0));
  }

  ~DatasheetWriter() {
    // Both are raw owned pointers, which is why copying is deleted below: a copy would release
    // them twice.
    pango_attr_list_unref(noHyphens_);
    cairo_destroy(cr_);
  }
  DatasheetWriter(const DatasheetWriter&) = delete;
  DatasheetWriter& operator=(const DatasheetWriter&) = delete;

  // False when stopped or broken; the surface's status tells which.
  bool write() {
    // The header appears once, and the table starts directly beneath it.
    y_ = DatasheetPage::kMargin + drawHeader();
    drawHeadingRow();
    // With no rows the loop is skipped and a page with the header and the headings still comes
    // out.
    for (std::size_t i = 0; i < sheet_.rowCount; ++i) {
      LaidOutRow laidOut = layOut(sheet_.nextRow());
      // At the top of a page a new one would only leave this one with no body rows, so an
      // oversized row stays here and is split below.
      if (y_ + laidOut.height > kPageBottom && !atPageTop()) {
        if (!nextPage())
          return false;
      }
      // Tested again because nextPage moves y_. What still does not fit is split.
      if (y_ + laidOut.height <= kPageBottom) {
        drawRow(laidOut);
      } else if (!drawOverPages(laidOut)) {
        return false;
      }
    }
    // Earlier pages are finished by nextPage; the last one is finished here.
    return finishPage();
  }

 private:
  [[nodiscard]] double columnWidth(std::size_t column) const {
    return columnX_[column + 1] - columnX_[column];
  }
  [[nodiscard]] bool atPageTop() const { return y_ <= pageTop_; }

  LayoutPtr layout(const std::string& text, const PangoFontDescription* description) {
    LayoutPtr layout(pango_layout_new(context_.get()));
    // The context already has the body font as its default.
    if (description != body_.get())
      pango_layout_set_font_description(layout.get(), description);
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    return layout;
  }

  // Text of a cell, wrapped at `width` (none: on one line).
  std::unique_ptr<WrappedText> cellText(const std::string& text,
                                        const PangoFontDescription* description,
                                        double width = -1) {
    // Addresses break inside words; an inserted hyphen would read as part of them.
    return std::make_unique<WrappedText>(context_.get(), text, description,
                                         width > 0 ? noHyphens_ : nullptr, width);
  }

  static double heightOf(PangoLayout* layout) {
    int width = 0;
    int height = 0;
    pango_layout_get_size(layout, &width, &height);
    return points(height);
  }
  static double widthOf(PangoLayout* layout) {
    int width = 0;
    int height = 0;
    pango_layout_get_size(layout, &width, &height);
    return points(width);
  }

  void show(PangoLayout* layout, double x, double y) {
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout);
  }

  // The logo, the title and the stamp across the table's width, each
  // centred on the row's height, the free width shared out between them.
  // Its height.
  double drawHeader() {
    double logoWidth = 0;
    std::unique_ptr<RsvgHandle, GObjectUnref> logo(rsvg_handle_new_from_data(
        reinterpret_cast<const guint8*>(sheet_.logoSvg.data()), sheet_.logoSvg.size(), nullptr));
    double svgWidth = 0;
    double svgHeight = 0;
    // Unreadable SVG data gives no handle, and an SVG without a usable size fails here; both leave
    // logoWidth at 0 and the header without a logo. Otherwise the logo is scaled to 40 points
    // high: 120x60 becomes 80 wide.
    if (logo && rsvg_handle_get_intrinsic_size_in_pixels(logo.get(), &svgWidth, &svgHeight) &&
        svgHeight > 0)
      logoWidth = svgWidth * kLogoHeight / svgHeight;
    LayoutPtr title = layout(sheet_.title, title_.get());
    LayoutPtr stamp = layout(sheet_.stamp, stamp_.get());
    const double titleWidth = widthOf(title.get()) + 2 * kTitleSpace;
    const double titleHeight = heightOf(title.get()) + 2 * kTitleSpace;
    const double stampHeight = heightOf(stamp.get());
    const double height = std::max({kLogoHeight, titleHeight, stampHeight});
    // Half of the free width goes on each side of the title: 100 points left over make two gaps of
    // 50. It is held at 0 when the three parts are wider than the table.
    const double gap = std::max(
        0.0, (DatasheetPage::kTableWidth - logoWidth - titleWidth - widthOf(stamp.get())) / 2);
    const double top = DatasheetPage::kMargin;
    const double left = DatasheetPage::kMargin;

    if (logoWidth > 0) {
      RsvgRectangle viewport{left, top + (height - kLogoHeight) / 2, logoWidth, kLogoHeight};
      rsvg_handle_render_document(logo.get(), cr_, &viewport, nullptr);
    }
    cairo_set_source_rgb(cr_, 0, 0, 0);
    show(title.get(), left + logoWidth + gap + kTitleSpace,
         top + (height - titleHeight) / 2 + kTitleSpace);
    // Placed from the right edge by its own width, so the second gap comes out by itself.
    show(stamp.get(), DatasheetPage::kMargin + DatasheetPage::kTableWidth - widthOf(stamp.get()),
         top + (height - stampHeight) / 2);
    return height;
  }

  void drawHeadingRow() {
    LaidOutRow row;
    for (std::size_t column = 0; column < columnCount(); ++column) {
      LaidOutCell cell;
      // Headings may be fewer than the columns; the missing ones are blank. The column count comes
      // from the widths alone.
      const std::string& text = column < sheet_.headings.size() ? sheet_.headings[column] : empty_;
      cell.text = cellText(text, heading_.get(), columnWidth(column) - 2 * kPadding);
      cell.height = cell.text->height();
      row.height = std::max(row.height, cell.height + 2 * kPadding);
      row.cells.push_back(std::move(cell));
    }
    // The background goes first, as a later fill would cover the line and the text.
    cairo_rectangle(cr_, columnX_.front(), y_, columnX_.back() - columnX_.front(), row.height);
    cairo_set_source_rgb(cr_, kHeadingRed, kHeadingGreen, kHeadingBlue);
    cairo_fill(cr_);
    // The line above the table; each row draws the one below itself.
    cairo_move_to(cr_, columnX_.front(), y_);
    cairo_line_to(cr_, columnX_.back(), y_);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_set_line_width(cr_, kLineWidth);
    cairo_stroke(cr_);
    // Also moves y_ below the headings, so pageTop_ must be taken after it.
    drawRow(row);
    pageTop_ = y_;
  }

  [[nodiscard]] std::size_t columnCount() const { return columnX_.size() - 1; }

  // Measures a row without drawing it, so that write can choose the page first. Cells beyond the
  // last column are ignored.
  LaidOutRow layOut(const std::vector<DatasheetCell>& cells) {
    LaidOutRow row;
    for (std::size_t column = 0; column < columnCount(); ++column) {
      LaidOutCell cell;
      const double width = columnWidth(column) - 2 * kPadding;
      const DatasheetCell* content = column < cells.size() ? &cells[column] : nullptr;
      std::optional<char32_t> glyph;
      if (content == nullptr) {
        // A row shorter than the headings: the rest of its cells are empty.
      } else if (const auto* text = std::get_if<std::string>(content)) {
        if (!text->empty()) {
          cell.text = cellText(*text, body_.get(), width);
          cell.height = cell.text->height();
        }
      } else if (const auto* image = std::get_if<DatasheetImage>(content)) {
        // A rejected picture leaves the cell empty. An accepted one takes the full box height
        // whatever its shape, as drawImage centres it in the box.
        cell.image = surfaceOf(*image);
        if (cell.image)
          cell.height = kImageBox;
      } else {
        // The one remaining kind of content; std::get would throw for any other.
        glyph = std::get<DatasheetGlyph>(*content).codePoint;
      }
      if (glyph) {
        // No width is passed, so the glyph is not wrapped.
        cell.text = cellText(utf8(*glyph), glyph_.get());
        cell.centred = true;
        cell.height = cell.text->height();
      }
      // Even a row of empty cells gets the padding's 8 points.
      row.height = std::max(row.height, cell.height + 2 * kPadding);
      row.cells.push_back(std::move(cell));
    }
    return row;
  }

  void drawImage(cairo_surface_t* image, double x, double y, double width) {
    const double pixelsWide = cairo_image_surface_get_width(image);
    const double pixelsHigh = cairo_image_surface_get_height(image);
    // The smaller ratio keeps the proportions and fits both sides. A 48x24 picture gets min(0.5,
    // 1) = 0.5, is drawn 24x12 and stands 6 points below the box's top.
    const double scale = std::min(kImageBox / pixelsWide, kImageBox / pixelsHigh);
    const double drawnWidth = pixelsWide * scale;
    const double drawnHeight = pixelsHigh * scale;
    const double left = x + (width - drawnWidth) / 2;
    const double top = y + (kImageBox - drawnHeight) / 2;
    // Confines the clip and the scaling to this picture; without the restore they would act on
    // everything drawn later.
    cairo_save(cr_);
    roundedRectangle(cr_, left, top, drawnWidth, drawnHeight, kImageRadius);
    cairo_clip(cr_);
    // The clip path is set in page points before the scaling; after it the picture is painted at
    // the origin in its own pixels.
    cairo_translate(cr_, left, top);
    cairo_scale(cr_, scale, scale);
    cairo_set_source_surface(cr_, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_paint(cr_);
    cairo_restore(cr_);
  }

  // The lines of a row (or of a part of one) from y_ down by `height`: the
  // one below it and those between and beside its cells.
  void strokeRowLines(double height) {
    const double bottom = y_ + height;
    cairo_move_to(cr_, columnX_.front(), bottom);
    cairo_line_to(cr_, columnX_.back(), bottom);
    // The edges number one more than the columns, so both outer borders are included. The top line
    // is left to whatever was drawn above.
    for (double x : columnX_) {
      cairo_move_to(cr_, x, y_);
      cairo_line_to(cr_, x, bottom);
    }
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_set_line_width(cr_, kLineWidth);
    cairo_stroke(cr_);
  }

  void drawRow(const LaidOutRow& row) {
    cairo_set_source_rgb(cr_, 0, 0, 0);
    for (std::size_t column = 0; column < row.cells.size(); ++column) {
      const LaidOutCell& cell = row.cells[column];
      const double x = columnX_[column] + kPadding;
      const double width = columnWidth(column) - 2 * kPadding;
      if (cell.image) {
        drawImage(cell.image.get(), x, y_ + kPadding, width);
        cairo_set_source_rgb(cr_, 0, 0, 0);
      } else if (cell.text) {
        const double shift = cell.centred ? (width - cell.text->width()) / 2 : 0;
        cell.text->draw(cr_, x + shift, y_ + kPadding);
      }
    }
    // The lines are measured from y_, so they must be stroked before it moves to the next row.
    strokeRowLines(row.height);
    y_ += row.height;
  }

  // A row taller than a page: its text runs on over the next pages, line by
  // line, the other cells stand in its first part.
  bool drawOverPages(const LaidOutRow& row) {
    // Null marks columns that do not run on: pictures, glyphs and empty cells. The others point
    // into the row's own texts, which must outlive this call.
    std::vector<const std::vector<WrappedText::Line>*> lines(row.cells.size(), nullptr);
    // For each column, the index of the first line not yet drawn.
    std::vector<std::size_t> next(row.cells.size(), 0);
    for (std::size_t column = 0; column < row.cells.size(); ++column)
      if (row.cells[column].text && !row.cells[column].centred)
        lines[column] = &row.cells[column].text->lines();
    bool first = true;
    for (;;) {
      // Room for content on this page, less the padding above and below it. Worked out anew for
      // each part, since y_ changes with the page.
      const double room = kPageBottom - y_ - 2 * kPadding;
      double used = 0;
      bool more = false;
      cairo_set_source_rgb(cr_, 0, 0, 0);
      for (std::size_t column = 0; column < row.cells.size(); ++column) {
        const LaidOutCell& cell = row.cells[column];
        const double x = columnX_[column] + kPadding;
        const double width = columnWidth(column) - 2 * kPadding;
        if (lines[column] == nullptr) {
          if (first && cell.image) {
            drawImage(cell.image.get(), x, y_ + kPadding, width);
            cairo_set_source_rgb(cr_, 0, 0, 0);
          } else if (first && cell.text) {
            cell.text->draw(cr_, x + (width - cell.text->width()) / 2, y_ + kPadding);
          }
          // Counted only in the part where the picture or glyph is drawn, so it does not stretch
          // the later ones.
          if (first)
            used = std::max(used, cell.height);
          continue;
        }
        const std::vector<WrappedText::Line>& cellLines = *lines[column];
        auto& at = next[column];
        // This column has run out of lines while another still goes on.
        if (at >= cellLines.size())
          continue;
        // Line positions count from the top of the whole text; taking off the top of this page's
        // first line moves the part up to the padding. If that line's top is 600, a baseline at
        // 609 is drawn at 9.
        const double offset = cellLines[at].top;
        // At least one line per page, so that the row always moves on.
        std::size_t end = at + 1;
        while (end < cellLines.size() && cellLines[end].bottom - offset <= room)
          ++end;
        for (std::size_t i = at; i < end; ++i)
          cell.text->drawLine(cr_, i, x, y_ + kPadding + cellLines[i].baseline - offset);
        used = std::max(used, cellLines[end - 1].bottom - offset);
        at = end;
        // Stays true once any column has lines left, even if later columns are done.
        more = more || at < cellLines.size();
      }
      // The part is as high as its tallest content, not the whole room, so the last one leaves
      // space for following rows.
      strokeRowLines(used + 2 * kPadding);
      y_ += used + 2 * kPadding;
      first = false;
      // y_ now stands below the last part, and the next row continues on this page.
      if (!more)
        return true;
      if (!nextPage())
        return false;
    }
  }

  // Ends the page and says whether to go on. The callback comes last, so it is not called for a
  // page on which cairo failed; it gets the number of pages so far, from 1.
  bool finishPage() {
    cairo_show_page(cr_);
    ++pages_;
    return cairo_status(cr_) == CAIRO_STATUS_SUCCESS &&
           cairo_surface_status(cairo_get_target(cr_)) == CAIRO_STATUS_SUCCESS &&
           pageWritten_(pages_);
  }

  bool nextPage() {
    if (!finishPage())
      return false;
    // The repeated headings move y_ on and set pageTop_ anew, so atPageTop is right for the new
    // page.
    y_ = DatasheetPage::kMargin;
    drawHeadingRow();
    return true;
  }

  Datasheet& sheet_;
  // A reference: the caller's callback has to outlive the writer.
  const PageWritten& pageWritten_;
  cairo_t* cr_;
  std::unique_ptr<PangoContext, GObjectUnref> context_;
  FontPtr body_;
  FontPtr heading_;
  FontPtr stamp_;
  FontPtr title_;
  FontPtr glyph_;
  PangoAttrList* noHyphens_;
  // Left edge of each column and, last, the right edge of the table: one entry more than there are
  // columns.
  std::vector<double> columnX_;
  // A member, so that a missing heading can be bound by reference like a present one.
  const std::string empty_;
  // Top of the next row, in points from the top of the page.
  double y_ = 0;
  // Where the body rows of this page start.
  double pageTop_ = 0;
  int pages_ = 0;
};

}  // namespace

std::optional<std::string> writeDatasheetPdf(Datasheet& sheet, PangoFontMap* fonts,
                                             cairo_write_func_t write, void* closure,
                                             const PageWritten& pageWritten) {
  // Without this the table would have a single edge and no columns.
  if (sheet.columnWidths.empty())
    return "The datasheet has no columns";
  // The PDF's bytes go to write with the closure as they are produced, so both must stay valid
  // until the surface is gone.
  SurfacePtr surface(cairo_pdf_surface_create_for_stream(write, closure, DatasheetPage::kWidth,
                                                         DatasheetPage::kHeight));
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, sheet.title.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Velmora");
  bool complete = false;
  {
    // The inner scope destroys the writer's cairo context before the surface is finished.
    DatasheetWriter writer(sheet, fonts, surface.get(), pageWritten);
    complete = writer.write();
  }
  // Finishing writes the end of the PDF, so it comes before the status is read: a failed write
  // there is then reported too.
  if (complete)
    cairo_surface_finish(surface.get());
  const cairo_status_t status = cairo_surface_status(surface.get());
  // Asked before complete, so that a failed surface is reported with cairo's reason and not as
  // stopped.
  if (status != CAIRO_STATUS_SUCCESS)
    return std::string("Could not make the PDF: ") + cairo_status_to_string(status);
  if (!complete)
    return std::string("Stopped");
  return std::nullopt;
}

}  // namespace kivo::printing
