#pragma once

#include <gdkmm/screen.h>
#include <glibmm/refptr.h>
#include <gtkmm/widget.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "runtime/toolkit/style_sheets.h"

namespace kivo::runtime {

struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  // 0xRRGGBB, opaque.
  static constexpr Color rgb(std::uint32_t hex, double alpha = 1) {
    return {((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0, alpha};
  }
  // "rgba(r,g,b,a)" for CSS.
  [[nodiscard]] std::string css() const;
  bool operator==(const Color&) const = default;
};

enum class Brightness { light, dark };

// The colour roles of a theme. In CSS each role is a named colour of the same
// name in snake case: @primary, @on_primary, @surface_container, ...
struct Theme {
  Brightness brightness = Brightness::light;
  Color primary;
  Color on_primary;
  // The primary colour where it is text, an icon or the focus ring on the
  // surfaces: a shade of it that keeps 4.5:1 against them.
  Color primary_text;
  Color secondary;
  Color on_secondary;
  Color tertiary;
  Color error;
  Color on_error;
  Color surface;
  Color on_surface;
  Color surface_container;
  Color background;
  Color on_background;
  Color page_background;
  Color icon;
  // Filled text fields and dropdowns: the fill, the label at rest and the
  // floating label while the field has the focus and the pointer is elsewhere.
  Color text_field_fill;
  Color text_field_label;
  Color text_field_focused_label;
  // Addresses shown as links.
  Color link;

  bool operator==(const Theme&) const = default;
};

// Each role `t` of the way from `from` to `to` (0 gives `from`, 1 gives `to`);
// the brightness switches half way.
Theme mixThemes(const Theme& from, const Theme& to, double t);

// The theme as GTK CSS: a @define-color for every role; the style sheets name them.
std::string themeCss(const Theme& theme);

// Keeps one theme applied to a screen. A change can be animated: the colours
// move linearly from what is shown to the new theme, frame by frame of `clock`
// (a widget whose frame clock drives the change; without frames, it jumps).
class ThemeApplier {
 public:
  ThemeApplier(Glib::RefPtr<Gdk::Screen> screen, Gtk::Widget& clock);
  ~ThemeApplier();
  ThemeApplier(const ThemeApplier&) = delete;
  ThemeApplier& operator=(const ThemeApplier&) = delete;

  void apply(const Theme& theme, std::chrono::milliseconds duration = {});

  // What is on screen now (mid-change, a mix).
  [[nodiscard]] const Theme& shown() const { return shown_; }
  [[nodiscard]] const Theme& target() const { return target_; }

 private:
  bool onTick(const Glib::RefPtr<Gdk::FrameClock>& clock);
  void show(const Theme& theme);

  // Declared before colours_, which is built on it.
  Glib::RefPtr<Gdk::Screen> screen_;
  ThemeColours colours_;
  Gtk::Widget& clock_;
  Theme from_;
  Theme target_;
  Theme shown_;
  bool has_theme_ = false;
  std::optional<Brightness> settings_brightness_;
  gint64 start_us_ = 0;
  std::chrono::milliseconds duration_{};
  guint tick_id_ = 0;
  gulong destroy_handler_ = 0;
};

}  // namespace kivo::runtime
