#include "runtime/toolkit/floating_button.h"

#include <gdkmm/cursor.h>
#include <gdkmm/frameclock.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>

#include "runtime/toolkit/easing.h"
#include "runtime/toolkit/icon_button.h"

namespace kivo::runtime {

void use_hand_cursor(Gtk::Button& button) {
  // A button takes input through a window of its own, which exists once realized.
  button.signal_realize().connect(
      [&button] {
        GdkWindow* input = gtk_button_get_event_window(button.gobj());
        if (input == nullptr)
          return;
        auto cursor = Gdk::Cursor::create(button.get_display(), "pointer");
        gdk_window_set_cursor(input, cursor->gobj());
      },
      true);
}

FloatingButton::FloatingButton(char32_t codepoint, const Glib::ustring& label) : icon_(codepoint) {
  get_style_context()->add_class("fab");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  add(icon_);
  icon_.show();
  set_accessible_label(*this, label);
  use_hand_cursor(*this);
}

namespace {
constexpr int kRingDiameter = 24;
constexpr double kRingLineWidth = 3;
}  // namespace

ExtendedFloatingButton::ExtendedFloatingButton(char32_t codepoint, const Glib::ustring& label)
    : icon_(codepoint), ring_(kRingDiameter, kRingLineWidth), label_(label) {
  get_style_context()->add_class("fab");
  get_style_context()->add_class("extended");
  set_halign(Gtk::ALIGN_END);
  set_valign(Gtk::ALIGN_END);
  label_.get_style_context()->add_class("fab-label");
  content_.pack_start(icon_, Gtk::PACK_SHRINK);
  ring_.set_valign(Gtk::ALIGN_CENTER);
  ring_.set_no_show_all(true);
  content_.pack_start(ring_, Gtk::PACK_SHRINK);
  content_.pack_start(label_, Gtk::PACK_SHRINK);
  clip_.add(content_);
  clip_.set_halign(Gtk::ALIGN_CENTER);
  add(clip_);
  show_all_children();
  get_accessible()->set_name(label);
  // The tooltip it gets while icon-only repeats the name: no description to
  // read out as well.
  get_accessible()->set_description("");
  use_hand_cursor(*this);
}

void ExtendedFloatingButton::set_busy(bool busy) {
  ring_.set_visible(busy);
  icon_.set_visible(!busy);
}

ExtendedFloatingButton::~ExtendedFloatingButton() {
  if (tick_id_ != 0)
    remove_tick_callback(tick_id_);
}

void ExtendedFloatingButton::set_label_shown(bool shown) {
  if (shown == label_shown_)
    return;
  label_shown_ = shown;
  // Without its text the button is icon-only and needs a tooltip.
  set_tooltip_text(shown ? Glib::ustring() : label_.get_text());
  if (!get_mapped() || duration_.count() <= 0) {
    apply(shown ? 1.0 : 0.0);
    return;
  }
  from_ = fraction_;
  start_time_ = 0;
  if (tick_id_ == 0)
    tick_id_ = add_tick_callback(sigc::mem_fun(*this, &ExtendedFloatingButton::on_tick));
}

bool ExtendedFloatingButton::on_tick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  const gint64 now = clock->get_frame_time();
  if (start_time_ == 0)
    start_time_ = now;
  const double elapsed = static_cast<double>(now - start_time_) / 1000.0;
  const double progress = std::min(elapsed / static_cast<double>(duration_.count()), 1.0);
  const double target = label_shown_ ? 1.0 : 0.0;
  apply(from_ + (target - from_) * standard_easing(progress));
  if (progress < 1.0)
    return true;
  tick_id_ = 0;
  return false;
}

int ExtendedFloatingButton::content_width(double fraction) const {
  int minimum = 0;
  int icon_width = 0;
  int label_width = 0;
  (busy() ? static_cast<const Gtk::Widget&>(ring_) : icon_)
      .get_preferred_width(minimum, icon_width);
  label_.get_preferred_width(minimum, label_width);
  return icon_width + static_cast<int>(std::lround(fraction * (kGap + label_width)));
}

void ExtendedFloatingButton::apply(double fraction) {
  fraction_ = fraction;
  // The shadow reaches past the button; a shrinking button must have the
  // place it leaves repainted by what lies below it.
  if (auto* parent = get_parent())
    parent->queue_draw();
  // At the ends the content takes its own size, so a label changed later fits.
  if (fraction >= 1.0)
    clip_.set_shown_size(-1, -1);
  else
    clip_.set_shown_size(content_width(fraction), -1);
}

}  // namespace kivo::runtime
