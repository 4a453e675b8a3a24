/*
 * Draws an arc whose length swings between two shares of a circle while its starting point
 * rotates. Mapping the widget installs a frame callback that records the time and queues a redraw,
 * on_draw works out the arc from the recorded times, and unmapping removes the callback.
 */
#include "runtime/toolkit/progress_ring.h"

#include <gdkmm/frameclock.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kivo::runtime {
namespace {

constexpr double kTurnSeconds = 1.6;
constexpr double kBreathSeconds = 1.333;
constexpr double kShortestArc = 0.06;
constexpr double kLongestArc = 0.75;

}  // namespace

ProgressRing::ProgressRing(int diameter, double line_width)
    : diameter_(diameter), line_width_(line_width) {
  get_style_context()->add_class("progress-ring");
  set_size_request(diameter, diameter);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

void ProgressRing::on_map() {
  Gtk::DrawingArea::on_map();
  // Zero means no start yet; the first tick fills in its own frame time, so the animation counts
  // from there.
  started_us_ = 0;
  tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    now_us_ = clock->get_frame_time();
    if (started_us_ == 0)
      started_us_ = now_us_;
    queue_draw();
    return true;
  });
}

void ProgressRing::on_unmap() {
  if (tick_ != 0)
    remove_tick_callback(tick_);
  tick_ = 0;
  Gtk::DrawingArea::on_unmap();
}

bool ProgressRing::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double seconds = static_cast<double>(now_us_ - started_us_) / 1e6;
  const double tau = 2 * std::numbers::pi;
  // The arc grows and shrinks while the whole turns, like Material's spinner.
  const double breath = 0.5 - 0.5 * std::cos(tau * seconds / kBreathSeconds);
  // At 0 s breath is 0 and the arc is 0.06 of a turn; at about 0.667 s breath is 1 and it is 0.75.
  const double length = kShortestArc + (kLongestArc - kShortestArc) * breath;
  // Cairo's angle 0 points right, so a quarter turn back starts the arc at the top.
  const double start = tau * (seconds / kTurnSeconds) - std::numbers::pi / 2;
  const double size = std::min(get_allocated_width(), get_allocated_height());
  // Half the stroke falls outside the path: a 36 pixel box with a line of 4 gives radius 16.
  const double radius = (size - line_width_) / 2;
  if (radius <= 0)
    return true;
  const Gdk::RGBA colour = get_style_context()->get_color(get_state_flags());
  cr->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(), colour.get_alpha());
  cr->set_line_width(line_width_);
  cr->set_line_cap(Cairo::LINE_CAP_SQUARE);
  cr->arc(get_allocated_width() / 2.0, get_allocated_height() / 2.0, radius, start,
          start + tau * length);
  cr->stroke();
  return true;
}

}  // namespace kivo::runtime
