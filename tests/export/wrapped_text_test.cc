// A cell's text cut into lines by the datasheet itself breaks and stands
// exactly where Pango's own word-then-character wrapping puts it.
#include "plugins/printing/wrapped_text.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <vector>

#include "plugins/printing/document_fonts.h"

namespace kivo::printing {
namespace {

// Lays out the same text twice, once with a PangoLayout and once with WrappedText, and requires
// equal line breaks, line positions and total height. Both get the same context, font, attributes
// and width, so a difference can come only from the wrapping or the line measuring. Each text runs
// through several widths, from one that splits words to one that holds many. Pango reports sizes
// in integer units of 1/PANGO_SCALE, which are divided back before comparing. The deleter here
// lets unique_ptr hold the GObjects; the font description and attribute list are not GObjects and
// are freed by hand.
struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

struct Case {
  const char* name;
  std::string text;
  bool cutHere;  // else left to the layout
};

std::string words(std::size_t length) {
  static const char* kWords[] = {"fresh", "bread",    "every", "morning", "family",  "business",
                                 "1987",  "Zo\u00eb", "ask",   "the",     "manager", "weekend"};
  std::string text;
  // Stepping by 7 through 12 words reaches all of them before repeating, because 7 and 12 share no
  // factor.
  for (std::size_t i = 0; text.size() < length; ++i)
    text += std::string(kWords[(i * 7) % 12]) + " ";
  // The length counts bytes, so a cut can fall inside a word or a two-byte letter. Lengths 500 and
  // 40 miss the letter in "Zoë"; a length of 9 would split it and leave invalid UTF-8.
  text.resize(length);
  return text;
}

TEST(WrappedText, BreaksAndLinesAsTheLayoutWrapsThem) {
  std::string failure;
  const auto files = installedDocumentFonts(failure);
  ASSERT_TRUE(files) << failure;
  std::unique_ptr<PangoFontMap, Unref> fonts(newDocumentFontMap(*files, failure));
  ASSERT_NE(fonts, nullptr) << failure;
  std::unique_ptr<PangoContext, Unref> context(pango_font_map_create_context(fonts.get()));
  pango_cairo_context_set_resolution(context.get(), 72);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, kTextFamily);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(kTextWeight));
  pango_font_description_set_absolute_size(font, 9 * PANGO_SCALE);
  PangoAttrList* noHyphens = pango_attr_list_new();
  // A hyphen added at a break inside a word would take up width and could move the break. The list
  // takes ownership of the attribute, so just the list is released at the end.
  pango_attr_list_insert(noHyphens, pango_attr_insert_hyphens_new(FALSE));

  const std::vector<Case> cases = {
      {"words", words(500), true},
      {"an address breaks inside its words", "https://business1234.example/jobs/apply", true},
      {"a word longer than the line", "Supercalifragilisticexpialidocious ok", true},
      {"spaces at the end and in a row", "fresh  bread   every morning family   ", true},
      {"a phone number", "(555) 010-1234 extension 5678", true},
      {"several paragraphs", "first line\nsecond paragraph with more words", false},
      {"right to left", "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd " + words(40), false},
  };
  for (const Case& c : cases) {
    for (const double width : {20.0, 48.0, 67.4, 100.0, 218.3}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
      std::unique_ptr<PangoLayout, Unref> layout(pango_layout_new(context.get()));
      pango_layout_set_font_description(layout.get(), font);
      pango_layout_set_attributes(layout.get(), noHyphens);
      // The cast drops the fraction: 67.4 * 1024 = 69017.6 becomes 69017 units.
      pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
      pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
      pango_layout_set_text(layout.get(), c.text.data(), static_cast<int>(c.text.size()));

      const WrappedText wrapped(context.get(), c.text, font, noHyphens, width);
      int layoutWidth = 0;
      int layoutHeight = 0;
      pango_layout_get_size(layout.get(), &layoutWidth, &layoutHeight);
      EXPECT_DOUBLE_EQ(wrapped.height(), static_cast<double>(layoutHeight) / PANGO_SCALE);
      // A text that fits on one line has no breaks to choose, so the flag is left unchecked there.
      if (pango_layout_get_line_count(layout.get()) > 1) {
        EXPECT_EQ(wrapped.cutHere(), c.cutHere);
      }

      // Must hold before the loop, which moves through the lines and the layout's iterator in
      // step.
      ASSERT_EQ(wrapped.lines().size(),
                static_cast<std::size_t>(pango_layout_get_line_count(layout.get())));
      PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
      for (const WrappedText::Line& line : wrapped.lines()) {
        const PangoLayoutLine* expected = pango_layout_iter_get_line_readonly(iter);
        int top = 0;
        int bottom = 0;
        pango_layout_iter_get_line_yrange(iter, &top, &bottom);
        // Both are byte offsets into the UTF-8 text, not character counts.
        EXPECT_EQ(line.startByte, expected->start_index);
        EXPECT_EQ(line.byteLength, expected->length);
        EXPECT_DOUBLE_EQ(line.top, static_cast<double>(top) / PANGO_SCALE);
        EXPECT_DOUBLE_EQ(line.bottom, static_cast<double>(bottom) / PANGO_SCALE);
        EXPECT_DOUBLE_EQ(line.baseline,
                         static_cast<double>(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE);
        pango_layout_iter_next_line(iter);
      }
      pango_layout_iter_free(iter);
    }
  }
  pango_attr_list_unref(noHyphens);
  pango_font_description_free(font);
}

}  // namespace
}  // namespace kivo::printing
