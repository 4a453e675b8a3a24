#include "runtime/toolkit/icon.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace kivo::runtime {

namespace {

void use_label_css_name(void* klass, void*) {
  // Styled as the label it replaces, so sheets that address labels reach it.
  gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "label");
}

// The options Pango renders a widget's text with: the defaults, overridden by
// what GTK set on the widget's context from the screen and the settings.
cairo_font_options_t* widget_font_options(PangoContext* context) {
  cairo_font_options_t* options = cairo_font_options_create();
  if (const cairo_font_options_t* set = pango_cairo_context_get_font_options(context))
    cairo_font_options_merge(options, set);
  return options;
}

double widget_resolution(PangoContext* context) {
  const double dpi = pango_cairo_context_get_resolution(context);
  return dpi > 0 ? dpi : 96.0;
}

// The icon family at a pixel size as Pango asks fontconfig for it: the same
// pattern and substitutions (the user's rules apply), the screen's rendering
// options in it, and the best match; fontconfig's answer then makes the cairo
// font as Pango's own would be made.
cairo_scaled_font_t* create_icon_font(int pixel_size, double dpi,
                                      const cairo_font_options_t* options) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kIconFontFamily));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
  FcPatternAddDouble(pattern, FC_SIZE, pixel_size * 72.0 / dpi);
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixel_size);
  FcPatternAddDouble(pattern, FC_DPI, dpi);
  FcPatternAddString(
      pattern, FC_LANG,
      reinterpret_cast<const FcChar8*>(pango_language_to_string(pango_language_get_default())));
  if (const char* program = g_get_prgname())
    FcPatternAddString(pattern, FC_PRGNAME, reinterpret_cast<const FcChar8*>(program));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  cairo_ft_font_options_substitute(options, pattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr)
    return nullptr;

  double size = pixel_size;
  FcPatternGetDouble(match, FC_PIXEL_SIZE, 0, &size);
  cairo_matrix_t font_matrix;
  if (FcMatrix* fc_matrix = nullptr;
      FcPatternGetMatrix(match, FC_MATRIX, 0, &fc_matrix) == FcResultMatch) {
    cairo_matrix_init(&font_matrix, fc_matrix->xx, -fc_matrix->yx, -fc_matrix->xy, fc_matrix->yy, 0,
                      0);
  } else {
    cairo_matrix_init_identity(&font_matrix);
  }
  cairo_matrix_scale(&font_matrix, size, size);
  cairo_matrix_t ctm;
  cairo_matrix_init_identity(&ctm);
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);
  cairo_scaled_font_t* font = cairo_scaled_font_create(face, &font_matrix, &ctm, options);
  cairo_font_face_destroy(face);
  if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
    cairo_scaled_font_destroy(font);
    return nullptr;
  }
  return font;
}

// One font per size, options and fontconfig set-up, kept for the process:
// icons come in a few sizes, and each is found once.
cairo_scaled_font_t* shared_icon_font(int pixel_size, double dpi,
                                      const cairo_font_options_t* options) {
  using Key = std::tuple<int, double, unsigned long, FcConfig*>;
  static std::map<Key, cairo_scaled_font_t*> fonts;
  const Key key{pixel_size, dpi, cairo_font_options_hash(options), FcConfigGetCurrent()};
  auto found = fonts.find(key);
  if (found == fonts.end())
    found = fonts.emplace(key, create_icon_font(pixel_size, dpi, options)).first;
  return found->second;
}

int css_min_size(GtkStyleContext* context, const char* property) {
  int size = 0;
  gtk_style_context_get(context, gtk_style_context_get_state(context), property, &size, nullptr);
  return std::max(size, 0);
}

}  // namespace

Icon::Icon(char32_t codepoint, int pixel_size)
    : Glib::ObjectBase("KivoIcon"),
      Glib::ExtraClassInit(use_label_css_name),
      codepoint_(codepoint),
      pixel_size_(pixel_size) {
  set_has_window(false);
  get_style_context()->add_class("icon-glyph");
  // The glyph is a private-use character that a screen reader would read out as
  // such; the control or text beside it carries the meaning.
  auto accessible = get_accessible();
  accessible->set_role(Atk::ROLE_REDUNDANT_OBJECT);
  accessible->set_name("");
  update_glyph();
}

Icon::~Icon() {
  // gtkmm's own widget classes each release their GTK widget in their
  // destructor; Gtk::Widget's does not, so a widget of a type of its own must.
  // Left to Gtk::Object's destructor, the widget leaves its parent when it is
  // no longer a Gtk::Widget in C++: a parent of a C++ class of ours takes the
  // removal through its on_remove() with the child wrapped, which then comes
  // out null. The parent removes nothing and keeps the widget (a button, as a
  // bin, also logs a critical).
  destroy_();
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
  font_ = nullptr;
  metrics_valid_ = false;
  // The glyph box is square; the natural size follows the font's line height.
  set_size_request(pixel_size_, pixel_size_);
  queue_resize();
}

cairo_scaled_font_t* Icon::scaled_font() const {
  if (font_ == nullptr) {
    PangoContext* context = gtk_widget_get_pango_context(const_cast<GtkWidget*>(gobj()));
    cairo_font_options_t* options = widget_font_options(context);
    font_ = shared_icon_font(pixel_size_, widget_resolution(context), options);
    cairo_font_options_destroy(options);
  }
  return font_;
}

const Icon::Metrics& Icon::metrics() const {
  if (metrics_valid_)
    return metrics_;
  metrics_ = {};
  metrics_valid_ = true;
  cairo_scaled_font_t* font = scaled_font();
  if (font == nullptr)
    return metrics_;
  // The code point's glyph, as the font's character map gives it.
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  const Glib::ustring text(1, static_cast<gunichar>(codepoint_));
  glyph_ = 0;
  double advance = 0;
  if (cairo_scaled_font_text_to_glyphs(font, 0, 0, text.data(), static_cast<int>(text.bytes()),
                                       &glyphs, &count, nullptr, nullptr,
                                       nullptr) == CAIRO_STATUS_SUCCESS &&
      count > 0) {
    glyph_ = glyphs[0].index;
    cairo_text_extents_t extents;
    cairo_scaled_font_glyph_extents(font, glyphs, 1, &extents);
    advance = extents.x_advance;
  }
  cairo_glyph_free(glyphs);
  // Pango's line box for the glyph: the font's ascent and descent, and with
  // hinted metrics (the screen's default) whole pixels, the top rounded up
  // and the height out; the advance rounded to a whole pixel.
  cairo_font_extents_t font_extents;
  cairo_scaled_font_extents(font, &font_extents);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_scaled_font_get_font_options(font, options);
  const bool hinted = cairo_font_options_get_hint_metrics(options) != CAIRO_HINT_METRICS_OFF;
  cairo_font_options_destroy(options);
  int top = -pango_units_from_double(font_extents.ascent);
  int height = pango_units_from_double(font_extents.ascent + font_extents.descent);
  int width = pango_units_from_double(advance);
  if (hinted) {
    top = PANGO_UNITS_FLOOR(top);
    height = PANGO_UNITS_CEIL(height);
  }
  width = PANGO_UNITS_ROUND(width);
  metrics_.width = PANGO_PIXELS_CEIL(width);
  metrics_.height = PANGO_PIXELS_CEIL(height);
  metrics_.ascent = -top / PANGO_SCALE;
  return metrics_;
}

Icon::Insets Icon::around_glyph() const {
  auto context = const_cast<Icon*>(this)->get_style_context();
  const auto state = context->get_state();
  Insets sum;
  const auto add = [&sum](const Gtk::Border& part) {
    sum.left += part.get_left();
    sum.top += part.get_top();
    sum.right += part.get_right();
    sum.bottom += part.get_bottom();
  };
  add(context->get_margin(state));
  add(context->get_border(state));
  add(context->get_padding(state));
  return sum;
}

void Icon::get_preferred_width_vfunc(int& minimum, int& natural) const {
  auto* context = const_cast<Icon*>(this)->get_style_context()->gobj();
  const Insets around = around_glyph();
  minimum = natural =
      std::max(css_min_size(context, "min-width"), metrics().width) + around.left + around.right;
}

void Icon::get_preferred_height_vfunc(int& minimum, int& natural) const {
  auto* context = const_cast<Icon*>(this)->get_style_context()->gobj();
  const Insets around = around_glyph();
  minimum = natural =
      std::max(css_min_size(context, "min-height"), metrics().height) + around.top + around.bottom;
}

void Icon::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void Icon::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  get_preferred_height_vfunc(minimum, natural);
}

bool Icon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  auto context = get_style_context();
  const auto state = context->get_state();
  const Gtk::Border margin = context->get_margin(state);
  const double box_x = margin.get_left();
  const double box_y = margin.get_top();
  const double box_width = get_allocated_width() - margin.get_left() - margin.get_right();
  const double box_height = get_allocated_height() - margin.get_top() - margin.get_bottom();
  context->render_background(cr, box_x, box_y, box_width, box_height);
  context->render_frame(cr, box_x, box_y, box_width, box_height);

  cairo_scaled_font_t* font = scaled_font();
  const Metrics& box = metrics();
  if (font == nullptr || glyph_ == 0)
    return true;
  // Placed as a label places its one line: centred in the content box, on
  // whole pixels, the glyph on the line's baseline.
  const Insets around = around_glyph();
  const int content_width = get_allocated_width() - around.left - around.right;
  const int content_height = get_allocated_height() - around.top - around.bottom;
  const double x = std::floor(around.left + 0.5 * (content_width - box.width));
  const double y = std::floor(around.top + (content_height - box.height) * 0.5);
  const Gdk::RGBA colour = context->get_color(state);
  cairo_t* c = cr->cobj();
  cairo_save(c);
  cairo_set_source_rgba(c, colour.get_red(), colour.get_green(), colour.get_blue(),
                        colour.get_alpha());
  cairo_set_scaled_font(c, font);
  cairo_glyph_t glyph{glyph_, x, y + box.ascent};
  cairo_show_glyphs(c, &glyph, 1);
  cairo_restore(c);
  return true;
}

void Icon::on_style_updated() {
  Gtk::Widget::on_style_updated();
  update_glyph();
}

void Icon::on_screen_changed(const Glib::RefPtr<Gdk::Screen>& previous_screen) {
  Gtk::Widget::on_screen_changed(previous_screen);
  update_glyph();
}

}  // namespace kivo::runtime
