#pragma once

#include <gtkmm/label.h>

namespace kivo::runtime {

// The family of the bundled Material Icons font; glyphs are addressed by code point.
inline constexpr const char* kIconFontFamily = "Material Icons";

// One Material icon glyph, drawn from the icon font as text so that it takes its
// colour from CSS like any label ("color:" on the widget or an ancestor's class).
// Decorative for assistive technologies: it has no name and the redundant-object
// role, so a control holding one must be named (icon_button.h does that).
class Icon : public Gtk::Label {
 public:
  explicit Icon(char32_t codepoint, int pixel_size = 24);

  void set_codepoint(char32_t codepoint);
  void set_pixel_size(int pixel_size);
  [[nodiscard]] char32_t codepoint() const { return codepoint_; }
  [[nodiscard]] int pixel_size() const { return pixel_size_; }

 private:
  void update_glyph();

  char32_t codepoint_;
  int pixel_size_;
};

}  // namespace kivo::runtime
