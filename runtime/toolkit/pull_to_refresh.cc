/*
 * Turns a pull past the top of a watched list, or F5 and Ctrl+R, into a refresh signal. Smooth
 * scrolling and touch drags both feed pull(), which keeps the distance in pulled_ and moves the
 * spinner. release() then either calls refresh() or hides the spinner, and refresh() spins it,
 * starts the timer that hides it and emits the signal.
 */
#include "runtime/toolkit/pull_to_refresh.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/adjustment.h>

#include <algorithm>
#include <cmath>

namespace kivo::runtime {
namespace {

// A mouse wheel at the top of a list is not a pull: only touchpads and touch
// screens overshoot.
bool from_touch_device(GdkEvent* event) {
  // The source device is the physical one; the event's ordinary device may be a master pointer
  // that merges several.
  GdkDevice* device = gdk_event_get_source_device(event);
  if (device == nullptr)
    return false;
  const GdkInputSource source = gdk_device_get_source(device);
  return source == GDK_SOURCE_TOUCHPAD || source == GDK_SOURCE_TOUCHSCREEN;
}

bool at_top(Gtk::ScrolledWindow& list) {
  auto adjustment = list.get_vadjustment();
  // Half a pixel of tolerance absorbs fractional offsets: 0.3 above a lower bound of 0 still
  // counts as the top.
  return adjustment->get_value() <= adjustment->get_lower() + 0.5;
}

}  // namespace

PullToRefresh::PullToRefresh()
    : keys_(*this, WindowKeyHook::Phase::unhandled,
            [this](GdkEventKey* event) { return on_key(event); }) {
  add_overlay(spinner_);
  set_overlay_pass_through(spinner_, true);
  spinner_.set_no_show_all(true);
  spinner_.hide();
}

PullToRefresh::~PullToRefresh() {
  // The timer and the scroll handlers capture this, and the watched lists are not owned here.
  settle_timer_.disconnect();
  for (auto& watched : watched_)
    watched->scroll.disconnect();
}

void PullToRefresh::watch(Gtk::ScrolledWindow& list) {
  // The drag handlers keep a reference to this entry, so it lives on the heap, where growth of
  // watched_ cannot move it.
  auto watched = std::make_unique<Watched>();
  Watched& entry = *watched;
  entry.list = &list;
  // The false connects ahead of the list's default handler, so at_top is judged before this event
  // scrolls the list.
  entry.scroll = list.signal_scroll_event().connect(
      [this, &list](GdkEventScroll* event) { return on_scroll(list, event); }, false);
  entry.drag = Gtk::GestureDrag::create(list);
  entry.drag->set_touch_only(true);
  // Seen before the list's own scrolling takes the touch.
  entry.drag->set_propagation_phase(Gtk::PHASE_CAPTURE);
  entry.drag->signal_drag_begin().connect([&entry](double, double) {
    entry.drag_start_offset = entry.list->get_vadjustment()->get_value();
  });
  entry.drag->signal_drag_update().connect([this, &entry](double, double dy) {
    const auto adjustment = entry.list->get_vadjustment();
    // Only the part of the drag beyond what scrolls the list back to its top pulls.
    const double past_top = dy - (entry.drag_start_offset - adjustment->get_lower());
    // A drag begun at offset 30 and moved 80 down pulls by 50.
    if (at_top(*entry.list) && past_top > 0)
      pull(past_top);
  });
  entry.drag->signal_drag_end().connect([this](double, double) { release(); });
  watched_.push_back(std::move(watched));
}

bool PullToRefresh::on_scroll(Gtk::ScrolledWindow& list, GdkEventScroll* event) {
  auto* generic = reinterpret_cast<GdkEvent*>(event);
  if (event->direction != GDK_SCROLL_SMOOTH || !from_touch_device(generic))
    return false;
  if (gdk_event_is_scroll_stop_event(generic)) {
    release();
    return false;
  }
  if (!at_top(list))
    return false;
  // The scrolled window moves by the delta times this unit; the pull follows the same way.
  const double unit = std::pow(list.get_vadjustment()->get_page_size(), 2.0 / 3.0);
  // Scrolling up has a negative delta, which the sign turns into a positive pull: a page of 1000
  // gives a unit of 100, so a delta of -0.5 pulls 50.
  const double moved = -event->delta_y * unit;
  // Scrolling back down matters only during a pull, which it shortens.
  if (moved > 0 || pulled_ > 0)
    pull(pulled_ + moved);
  return false;
}

void PullToRefresh::pull(double distance) {
  pulled_ = std::max(distance, 0.0);
  if (pulled_ <= 0) {
    spinner_.hide();
    return;
  }
  // A new pull takes over the spinner, so the timer of an earlier refresh must not hide it.
  settle_timer_.disconnect();
  spinner_.set_spinning(false);
  spinner_.set_progress(pulled_ / kPullDistance);
  place_spinner();
  spinner_.show();
}

void PullToRefresh::release() {
  const bool armed = pulled_ >= kPullDistance;
  pulled_ = 0;
  if (armed) {
    refresh();
    return;
  }
  // A running timer means a refresh is still showing the spinner and will hide it itself.
  if (!settle_timer_.connected())
    spinner_.hide();
}

void PullToRefresh::refresh() {
  pulled_ = 0;
  spinner_.set_progress(1.0);
  spinner_.set_spinning(true);
  place_spinner();
  spinner_.show();
  // A repeated refresh restarts the wait, so the earlier timer cannot cut it short.
  settle_timer_.disconnect();
  settle_timer_ = Glib::signal_timeout().connect(
      [this] {
        spinner_.set_spinning(false);
        spinner_.hide();
        return false;
      },
      static_cast<unsigned>(settle_.count()));
  refresh_.emit();
}

void PullToRefresh::place_spinner() {
  // The spinner travels down with the pull and rests 145 below the top.
  const double progress = spinner_.spinning() ? 1.0 : std::min(pulled_ / kPullDistance, 1.0);
  // A pull of 50 gives progress 0.5 and a margin of 72.5, rounded to 73.
  spinner_.set_margin_top(static_cast<int>(std::lround(kSpinnerTop * progress)));
}

bool PullToRefresh::on_key(GdkEventKey* event) {
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const bool f5 = event->keyval == GDK_KEY_F5 && modifiers == 0;
  // Caps Lock changes the keysym to the capital letter, so both are accepted.
  const bool ctrl_r =
      (event->keyval == GDK_KEY_r || event->keyval == GDK_KEY_R) && modifiers == GDK_CONTROL_MASK;
  if (!f5 && !ctrl_r)
    return false;
  refresh();
  return true;
}

}  // namespace kivo::runtime
