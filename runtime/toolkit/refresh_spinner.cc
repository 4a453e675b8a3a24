/*
 * Paints a disc from the CSS background with an arc over it. progress_ sets the arc's length;
 * starting to spin forces it to full, and a frame callback then keeps updating rotation_. tick_id_
 * is both the callback's handle and the spinning state, so it must be zero whenever no callback is
 * installed.
 */
#include "runtime/toolkit/refresh_spinner.h"

#include <gdkmm/frameclock.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>

namespace kivo::runtime {
namespace {
constexpr double kMaxSweep = 0.8;
// Measured from the disc's edge to the middle of the stroke: a size of 40 gives radius 10.
constexpr double kArcInset = 10;
constexpr double kTurnsPerSecond = 1.2;
}  // namespace

void paint_refresh_arc(const Cairo::RefPtr<Cairo::Context>& cr, int size, double sweep,
                       double rotation, const Gdk::RGBA& colour, double stroke_width) {
  const double centre = size / 2.0;
  const double radius = centre - kArcInset;
  // A quarter turn back from cairo's zero on the right puts rotation 0 at the top.
  const double start = (rotation - 0.25) * 2 * M_PI;
  cr->save();
  cr->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(), colour.get_alpha());
  cr->set_line_width(stroke_width);
  cr->set_line_cap(Cairo::LINE_CAP_ROUND);
  // Even a sweep of 0 draws 0.02 of a turn, about 7 degrees.
  cr->arc(centre, centre, radius, start, start + std::max(sweep, 0.02) * 2 * M_PI);
  cr->stroke();
  cr->restore();
}

RefreshSpinner::RefreshSpinner() {
  get_style_context()->add_class("refresh-spinner");
  set_size_request(kSize, kSize);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_START);
}

RefreshSpinner::~RefreshSpinner() {
  if (tick_id_ != 0)
    remove_tick_callback(tick_id_);
}

void RefreshSpinner::set_progress(double progress) {
  progress_ = std::clamp(progress, 0.0, 1.0);
  queue_draw();
}

void RefreshSpinner::set_spinning(bool spinning) {
  // Without this check a repeated start would add a second callback and lose the first one's id.
  if (spinning == (tick_id_ != 0))
    return;
  if (!spinning) {
    remove_tick_callback(tick_id_);
    tick_id_ = 0;
    return;
  }
  progress_ = 1.0;
  tick_id_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    // Frame time is in microseconds: 2 s makes 2.4 turns, of which fmod keeps 0.4.
    rotation_ =
        std::fmod(static_cast<double>(clock->get_frame_time()) / 1e6 * kTurnsPerSecond, 1.0);
    queue_draw();
    return true;
  });
}

bool RefreshSpinner::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  auto style = get_style_context();
  const int size = std::min(get_allocated_width(), get_allocated_height());
  cr->save();
  cr->arc(size / 2.0, size / 2.0, size / 2.0, 0, 2 * M_PI);
  cr->clip();
  style->render_background(cr, 0, 0, size, size);
  // Drops the circular clip, so it does not apply to the arc.
  cr->restore();
  paint_refresh_arc(cr, size, progress_ * kMaxSweep, rotation_,
                    style->get_color(style->get_state()), kStrokeWidth);
  return true;
}

}  // namespace kivo::runtime
