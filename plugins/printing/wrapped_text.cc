/*
 * Breaks text into lines of a given width and draws them together or one at a time. The
 * constructor does all the measuring: a single left-to-right run that is too wide is split by
 * cutting its shaped glyphs where lineStarts says, and other text takes its lines from the Pango
 * layout. Drawing then only reads what was stored. After a cut, lines_ and pieces_ run in
 * parallel, one glyph piece per line, and their byte positions refer to text_, which must not
 * change afterwards.
 */
#include "plugins/printing/wrapped_text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <numeric>

namespace kivo::printing {
namespace {

double points(int pangoUnits) {
  return static_cast<double>(pangoUnits) / PANGO_SCALE;
}

// The characters that end a line, as the layout's word-then-character wrapping
// chooses them: the last break that fits (a space before the break does not
// count), breaking between characters only where no break between words fits
// on a line of its own, and at least one character a line. `widths` are the
// characters' logical widths, `attributes` one more than the characters.
std::vector<int> lineStarts(const std::vector<int>& widths, const PangoLogAttr* attributes,
                            int limit) {
  const int count = static_cast<int>(widths.size());
  std::vector<int> starts{0};
  int start = 0;
  for (;;) {
    const int rest = std::accumulate(widths.begin() + start, widths.end(), 0);
    if (rest <= limit || count - start <= 1)
      return starts;
    // With characters 10 wide and a limit of 30, "ab cd" (50) breaks at 3: the space before "c" is
    // discounted, leaving 20, and the next step sees 40 and stops. The pass between characters
    // runs only when the word break found is wider than the limit.
    int end = -1;
    for (const bool betweenWords : {true, false}) {
      int breakAt = -1;
      int breakWidth = 0;
      int width = 0;
      for (int at = start; at <= count; ++at) {
        const int spaceBefore = at > start && attributes[at - 1].is_white
                                    ? widths[static_cast<std::size_t>(at - 1)]
                                    : 0;
        // Stops only once a break is known, so a first word that is too wide still yields its end.
        // Since `at == count` counts as a break, breakAt is always set and each line moves
        // forward.
        if (width - spaceBefore > limit && breakAt >= 0)
          break;
        const PangoLogAttr& here = attributes[at];
        const bool canBreak =
            at == count || (betweenWords ? here.is_line_break : here.is_char_break);
        if (canBreak && at > start) {
          breakAt = at;
          breakWidth = width - spaceBefore;
        }
        if (at < count)
          width += widths[static_cast<std::size_t>(at)];
      }
      end = breakAt;
      if (breakWidth <= limit)
        break;
    }
    start = end;
    if (start >= count)
      return starts;
    starts.push_back(start);
  }
}

}  // namespace

WrappedText::WrappedText(PangoContext* context, const std::string& text,
                         const PangoFontDescription* description, PangoAttrList* attributes,
                         double width)
    : text_(text), layout_(pango_layout_new(context)) {
  PangoLayout* layout = layout_.get();
  pango_layout_set_font_description(layout, description);
  if (attributes != nullptr)
    pango_layout_set_attributes(layout, attributes);
  pango_layout_set_text(layout, text_.data(), static_cast<int>(text_.size()));
  if (width <= 0) {
    takeLinesOfLayout();
    return;
  }
  const int limit = static_cast<int>(width * PANGO_SCALE);
  PangoLayoutLine* line = pango_layout_get_line_count(layout) == 1
                              ? pango_layout_get_line_readonly(layout, 0)
                              : nullptr;
  auto* run = line != nullptr && line->runs != nullptr && line->runs->next == nullptr
                  ? static_cast<PangoGlyphItem*>(line->runs->data)
                  : nullptr;
  // Cutting needs one run that covers the whole text at an even level, meaning left to right.
  // Empty text has no run and text with newlines has several lines, so both go to the layout.
  if (run == nullptr || run->item->analysis.level % 2 != 0 || run->item->offset != 0 ||
      run->item->length != static_cast<int>(text_.size())) {
    wrapByLayout(width);
    return;
  }
  PangoRectangle logical{};
  pango_layout_line_get_extents(line, nullptr, &logical);
  if (logical.width <= limit) {
    takeLinesOfLayout();
    return;
  }
  std::vector<int> widths(static_cast<std::size_t>(run->item->num_chars));
  pango_glyph_item_get_logical_widths(run, text_.data(), widths.data());
  int attributeCount = 0;
  const PangoLogAttr* logAttributes = pango_layout_get_log_attrs_readonly(layout, &attributeCount);
  // A failed cut leaves lines_ and pieces_ empty, which wrapByLayout relies on because it appends
  // its lines.
  if (attributeCount != run->item->num_chars + 1 ||
      !cut(lineStarts(widths, logAttributes, limit))) {
    wrapByLayout(width);
    return;
  }
  // Every line is as high as the whole one: one font, one run.
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    // With a height of 20 points and a logical.y of -15, the third line runs from 40 to 60 with
    // its baseline at 55.
    const double top = points(logical.height * static_cast<int>(i));
    lines_[i].top = top;
    lines_[i].bottom = top + points(logical.height);
    lines_[i].baseline = top + points(-logical.y);
    PangoRectangle pieceLogical{};
    pango_glyph_string_extents(pieces_[i]->glyphs, pieces_[i]->item->analysis.font, nullptr,
                               &pieceLogical);
    width_ = std::max(width_, points(pieceLogical.width));
  }
  height_ = points(logical.height * static_cast<int>(pieces_.size()));
}

WrappedText::~WrappedText() = default;

// PANGO_WRAP_WORD_CHAR is the rule lineStarts follows by hand; changing one alone would make line
// breaks depend on the path taken.
void WrappedText::wrapByLayout(double width) {
  pango_layout_set_width(layout_.get(), static_cast<int>(width * PANGO_SCALE));
  pango_layout_set_wrap(layout_.get(), PANGO_WRAP_WORD_CHAR);
  takeLinesOfLayout();
}

// A layout has at least one line, even for empty text, so the loop body may run before the first
// check.
void WrappedText::takeLinesOfLayout() {
  PangoLayoutIter* iter = pango_layout_get_iter(layout_.get());
  do {
    int top = 0;
    int bottom = 0;
    pango_layout_iter_get_line_yrange(iter, &top, &bottom);
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    lines_.push_back({line->start_index, line->length, points(top), points(bottom),
                      points(pango_layout_iter_get_baseline(iter))});
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  int width = 0;
  int height = 0;
  pango_layout_get_size(layout_.get(), &width, &height);
  width_ = points(width);
  height_ = points(height);
}

// Splits the layout's one run at each line start; false when a line would
// start inside a cluster (a ligature), where the glyphs cannot be cut.
bool WrappedText::cut(const std::vector<int>& starts) {
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout_.get(), 0);
  // Works on a copy, since the layout's own run is read-only and still needed if the cut fails.
  GlyphItemPtr rest(pango_glyph_item_copy(static_cast<PangoGlyphItem*>(line->runs->data)));
  const char* text = text_.data();
  int consumedBytes = 0;
  for (std::size_t i = 1; i < starts.size(); ++i) {
    const int startByte = static_cast<int>(g_utf8_offset_to_pointer(text, starts[i]) - text);
    // Each split returns the front piece and leaves the remainder in `rest`, with its clusters
    // counted from 0 again, so the position is relative to that remainder. For "é ab" with starts
    // 0, 2 and 3, the byte starts are 3 and 4 and the splits fall at 3 and 1.
    const int splitAt = startByte - consumedBytes;
    const PangoGlyphString* glyphs = rest->glyphs;
    const bool atCluster =
        std::any_of(glyphs->log_clusters, glyphs->log_clusters + glyphs->num_glyphs,
                    [&](int cluster) { return cluster == splitAt; });
    if (!atCluster) {
      pieces_.clear();
      lines_.clear();
      return false;
    }
    pieces_.emplace_back(pango_glyph_item_split(rest.get(), text, splitAt));
    lines_.push_back({consumedBytes, splitAt, 0, 0, 0});
    consumedBytes = startByte;
  }
  lines_.push_back({consumedBytes, static_cast<int>(text_.size()) - consumedBytes, 0, 0, 0});
  pieces_.push_back(std::move(rest));
  return true;
}

// Pango draws a whole layout from its top left corner but a single line from its baseline, so only
// the second path adds the stored baseline.
void WrappedText::draw(cairo_t* cr, double x, double y) const {
  if (!cutHere()) {
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout_.get());
    return;
  }
  for (std::size_t i = 0; i < lines_.size(); ++i)
    drawLine(cr, i, x, y + lines_[i].baseline);
}

// `baseline` is a position on the page, not the offset stored in the line, and `index` must be
// below the number of lines. Passing the text with the glyphs lets cairo embed it in a PDF.
void WrappedText::drawLine(cairo_t* cr, std::size_t index, double x, double baseline) const {
  cairo_move_to(cr, x, baseline);
  if (cutHere())
    pango_cairo_show_glyph_item(cr, text_.data(), pieces_[index].get());
  else
    pango_cairo_show_layout_line(
        cr, pango_layout_get_line_readonly(layout_.get(), static_cast<int>(index)));
}

}  // namespace kivo::printing
