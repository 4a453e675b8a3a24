#include "runtime/toolkit/theme.h"

#include <gdkmm/frameclock.h>
#include <gtkmm/settings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace kivo::runtime {

namespace {

// Every role with its CSS name; the one list both the mix and the CSS walk.
constexpr std::pair<const char*, Color Theme::*> kRoles[] = {
    {"primary", &Theme::primary},
    {"on_primary", &Theme::on_primary},
    {"primary_text", &Theme::primary_text},
    {"secondary", &Theme::secondary},
    {"on_secondary", &Theme::on_secondary},
    {"tertiary", &Theme::tertiary},
    {"error", &Theme::error},
    {"on_error", &Theme::on_error},
    {"surface", &Theme::surface},
    {"on_surface", &Theme::on_surface},
    {"surface_container", &Theme::surface_container},
    {"background", &Theme::background},
    {"on_background", &Theme::on_background},
    {"page_background", &Theme::page_background},
    {"icon", &Theme::icon},
    {"text_field_fill", &Theme::text_field_fill},
    {"text_field_label", &Theme::text_field_label},
    {"text_field_focused_label", &Theme::text_field_focused_label},
    {"link", &Theme::link},
};

double mix(double a, double b, double t) {
  return a + (b - a) * t;
}

}  // namespace

std::string Color::css() const {
  // Clamped before scaling, so an out-of-range channel still gives 0 to 255; 0.5 becomes 127.5 and
  // rounds to 128.
  auto channel = [](double v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  char text[64];
  std::snprintf(text, sizeof text, "rgba(%d,%d,%d,%.3g)", channel(red), channel(green),
                channel(blue), std::clamp(alpha, 0.0, 1.0));
  return text;
}

Theme mixThemes(const Theme& from, const Theme& to, double t) {
  t = std::clamp(t, 0.0, 1.0);
  // The copy supplies the brightness, which cannot be mixed: at exactly 0.5 it is already that of
  // `to`. The loop then overwrites the colours.
  Theme mixed = t < 0.5 ? from : to;
  for (const auto& [name, role] : kRoles) {
    const Color& a = from.*role;
    const Color& b = to.*role;
    mixed.*role = {mix(a.red, b.red, t), mix(a.green, b.green, t), mix(a.blue, b.blue, t),
                   mix(a.alpha, b.alpha, t)};
  }
  return mixed;
}

std::string themeCss(const Theme& theme) {
  std::string css;
  for (const auto& [name, role] : kRoles)
    css += std::string("@define-color ") + name + " " + (theme.*role).css() + ";\n";
  return css;
}

ThemeApplier::ThemeApplier(Glib::RefPtr<Gdk::Screen> screen, Gtk::Widget& clock)
    : screen_(std::move(screen)), colours_(screen_), clock_(clock) {
  // Taking the colours off the screen restyles every widget on it, which must
  // not happen while the window the clock was in is torn down (as the program
  // quits, its root screen is taken out of the window and then destroyed):
  // GTK would restyle widgets already gone and complain of each. So they are
  // taken off as the clock's destruction starts inside a window, and left on
  // the screen for a clock no window holds any more.
  destroy_handler_ =
      g_signal_connect(clock_.gobj(), "destroy", G_CALLBACK(+[](GtkWidget* clock, gpointer self) {
                         auto& colours = static_cast<ThemeApplier*>(self)->colours_;
                         if (GTK_IS_WINDOW(gtk_widget_get_toplevel(clock)))
                           colours.remove();
                         else
                           colours.keep();
                       }),
                       this);
}

ThemeApplier::~ThemeApplier() {
  if (tick_id_ != 0)
    clock_.remove_tick_callback(tick_id_);
  // A clock whose C object is finalized already has no handlers left.
  if (GtkWidget* clock = clock_.gobj();
      clock != nullptr && g_signal_handler_is_connected(clock, destroy_handler_))
    g_signal_handler_disconnect(clock, destroy_handler_);
}

void ThemeApplier::apply(const Theme& theme, std::chrono::milliseconds duration) {
  // Repeating the current target leaves a running change undisturbed. Without `has_theme_`, a
  // first theme equal to a default Theme would never be loaded.
  if (has_theme_ && theme == target_)
    return;
  target_ = theme;
  if (!has_theme_ || duration.count() <= 0 || !clock_.get_mapped()) {
    // A tick left running would paint its mix over the theme shown here.
    if (tick_id_ != 0) {
      clock_.remove_tick_callback(tick_id_);
      tick_id_ = 0;
    }
    has_theme_ = true;
    show(theme);
    return;
  }
  // A change during a change starts from what is shown.
  from_ = shown_;
  duration_ = duration;
  // Zero marks the start as unset: the first tick fills it in, so the change begins at t = 0
  // however late that frame comes.
  start_us_ = 0;
  if (tick_id_ == 0)
    tick_id_ = clock_.add_tick_callback(sigc::mem_fun(*this, &ThemeApplier::onTick));
}

bool ThemeApplier::onTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  const gint64 now = clock->get_frame_time();
  if (start_us_ == 0)
    start_us_ = now;
  // Frame times are in microseconds: 50 ms into a 200 ms change gives 50000 / 200000 = 0.25.
  // apply() lets only positive durations get here.
  const double t = static_cast<double>(now - start_us_) /
                   static_cast<double>(std::chrono::microseconds(duration_).count());
  if (t >= 1) {
    // Returning false removes the callback, so its id is cleared for apply() and the destructor.
    tick_id_ = 0;
    show(target_);
    return false;
  }
  show(mixThemes(from_, target_, t));
  return true;
}

void ThemeApplier::show(const Theme& theme) {
  shown_ = theme;
  colours_.load(themeCss(theme));
  // The stock theme's own parts (scroll bars, menus, dialogs) follow along.
  if (settings_brightness_ != theme.brightness) {
    settings_brightness_ = theme.brightness;
    auto prefer_dark =
        Gtk::Settings::get_for_screen(screen_)->property_gtk_application_prefer_dark_theme();
    // Any write, even of the value it holds, makes GTK parse its whole stock
    // theme again: a quarter of the start-up's work for a light first frame.
    const bool dark = theme.brightness == Brightness::dark;
    if (prefer_dark.get_value() != dark)
      prefer_dark = dark;
  }
}

}  // namespace kivo::runtime
