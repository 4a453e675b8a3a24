#include "runtime/toolkit/icon.h"

#include <glibmm/ustring.h>
#include <pangomm/attrlist.h>
#include <pangomm/fontdescription.h>

namespace kivo::runtime {

Icon::Icon(char32_t codepoint, int pixel_size) : codepoint_(codepoint), pixel_size_(pixel_size) {
  get_style_context()->add_class("icon-glyph");
  // The glyph is a private-use character that a screen reader would read out as
  // such; the control or text beside it carries the meaning.
  auto accessible = get_accessible();
  accessible->set_role(Atk::ROLE_REDUNDANT_OBJECT);
  accessible->set_name("");
  update_glyph();
}

void Icon::set_codepoint(char32_t codepoint) {
  if (codepoint == codepoint_)
    return;
  codepoint_ = codepoint;
  update_glyph();
}

void Icon::set_pixel_size(int pixel_size) {
  if (pixel_size == pixel_size_)
    return;
  pixel_size_ = pixel_size;
  update_glyph();
}

void Icon::update_glyph() {
  Pango::FontDescription font(kIconFontFamily);
  font.set_absolute_size(pixel_size_ * PANGO_SCALE);
  Pango::AttrList attributes;
  auto font_attribute = Pango::Attribute::create_attr_font_desc(font);
  attributes.insert(font_attribute);
  set_attributes(attributes);
  set_text(Glib::ustring(1, static_cast<gunichar>(codepoint_)));
  // The glyph box is square; the label's natural size follows the font's line height.
  set_size_request(pixel_size_, pixel_size_);
}

}  // namespace kivo::runtime
