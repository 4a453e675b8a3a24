#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <memory>
#include <string>
#include <vector>

namespace kivo::printing {

// A cell's text wrapped at a width, as a Pango layout with word-then-character
// wrapping would break it, and drawn the same, but shaped once: the layout
// shapes a wrapped paragraph twice (whole, then line by line), and shaping is
// most of what a datasheet costs. A paragraph in one font, left to right, is
// shaped whole and cut into its lines; any other text (several fonts or
// directions, several paragraphs, a line ending inside a ligature) is left to
// the layout itself.
class WrappedText {
 public:
  // `attributes` may be null; a width of zero or less does not wrap.
  WrappedText(PangoContext* context, const std::string& text,
              const PangoFontDescription* description, PangoAttrList* attributes, double width);
  ~WrappedText();
  WrappedText(const WrappedText&) = delete;
  WrappedText& operator=(const WrappedText&) = delete;

  // In points, from the top of the text.
  struct Line {
    int startByte;
    int byteLength;
    double top;
    double bottom;
    double baseline;
  };

  [[nodiscard]] const std::vector<Line>& lines() const { return lines_; }
  // Of the whole text: the widest line's logical width, and the lines' height.
  [[nodiscard]] double width() const { return width_; }
  [[nodiscard]] double height() const { return height_; }
  // Whether the text was cut into lines here rather than by the layout.
  [[nodiscard]] bool cutHere() const { return !pieces_.empty(); }

  // Draws the whole text with its top left at (x, y).
  void draw(cairo_t* cr, double x, double y) const;
  // Draws line `index` with the start of its baseline at (x, baseline).
  void drawLine(cairo_t* cr, std::size_t index, double x, double baseline) const;

 private:
  struct LayoutUnref {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
  };
  struct GlyphItemFree {
    void operator()(PangoGlyphItem* item) const { pango_glyph_item_free(item); }
  };
  using GlyphItemPtr = std::unique_ptr<PangoGlyphItem, GlyphItemFree>;

  void wrapByLayout(double width);
  [[nodiscard]] bool cut(const std::vector<int>& lineStarts);
  void takeLinesOfLayout();

  std::string text_;
  std::unique_ptr<PangoLayout, LayoutUnref> layout_;
  // One shaped piece per line when the text was cut here.
  std::vector<GlyphItemPtr> pieces_;
  std::vector<Line> lines_;
  double width_ = 0;
  double height_ = 0;
};

}  // namespace kivo::printing
