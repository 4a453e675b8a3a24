#pragma once

#include <cairo.h>
#include <glibmm/extraclassinit.h>
#include <gtkmm/widget.h>

namespace kivo::runtime {

// The family of the bundled Material Icons font; glyphs are addressed by code point.
inline constexpr const char* kIconFontFamily = "Material Icons";

// One Material icon glyph, drawn from the icon font as a label would draw it, so
// that it takes its colour from CSS like any label ("color:" on the widget or an
// ancestor's class; its CSS node is a label's). The font is found through
// fontconfig with the screen's rendering options, once per size for the whole
// program; Pango would sort every installed font for each size as a fallback
// list that a private-use code point never needs.
// Decorative for assistive technologies: it has no name and the redundant-object
// role, so a control holding one must be named (icon_button.h does that).
class Icon : public Glib::ExtraClassInit, public Gtk::Widget {
 public:
  explicit Icon(char32_t codepoint, int pixel_size = 24);
  ~Icon() override;

  void set_codepoint(char32_t codepoint);
  void set_pixel_size(int pixel_size);
  [[nodiscard]] char32_t codepoint() const { return codepoint_; }
  [[nodiscard]] int pixel_size() const { return pixel_size_; }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_style_updated() override;
  void on_screen_changed(const Glib::RefPtr<Gdk::Screen>& previous_screen) override;

 private:
  // The glyph's box as Pango lays out one line of it, in whole pixels.
  struct Metrics {
    int width = 0;
    int height = 0;
    int ascent = 0;
  };

  void update_glyph();
  cairo_scaled_font_t* scaled_font() const;
  const Metrics& metrics() const;
  // The CSS margin, border and padding around the glyph, added up side by side.
  struct Insets {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
  };
  [[nodiscard]] Insets around_glyph() const;

  char32_t codepoint_;
  int pixel_size_;
  mutable cairo_scaled_font_t* font_ = nullptr;
  mutable unsigned long glyph_ = 0;
  mutable Metrics metrics_;
  mutable bool metrics_valid_ = false;
};

}  // namespace kivo::runtime
