#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <chrono>

#include "runtime/toolkit/clip_bin.h"
#include "runtime/toolkit/icon.h"
#include "runtime/toolkit/progress_ring.h"

namespace kivo::runtime {

// Shows the hand pointer over `button` (floating buttons invite a click).
void use_hand_cursor(Gtk::Button& button);

// A round floating action button with one icon, in the primary colour; `label`
// is its tooltip and accessible name.
class FloatingButton : public Gtk::Button {
 public:
  FloatingButton(char32_t codepoint, const Glib::ustring& label);

  [[nodiscard]] Icon& icon() { return icon_; }

 private:
  Icon icon_;
};

// A floating action button with an icon and a label that can fold away. The
// width follows over the animation duration along the standard easing curve;
// the gap between icon and label is 8 with the label and 0 without.
class ExtendedFloatingButton : public Gtk::Button {
 public:
  static constexpr std::chrono::milliseconds kAnimationDuration{300};
  static constexpr int kGap = 8;

  ExtendedFloatingButton(char32_t codepoint, const Glib::ustring& label);
  ~ExtendedFloatingButton() override;

  // Shows or hides the label, animated.
  void set_label_shown(bool shown);
  [[nodiscard]] bool label_shown() const { return label_shown_; }
  [[nodiscard]] bool animating() const { return tick_id_ != 0; }
  // While busy a turning progress ring of the icon's size stands in its place;
  // the button stays pressable.
  void set_busy(bool busy);
  [[nodiscard]] bool busy() const { return ring_.get_visible(); }
  // For tests and reduced motion: the length of the size animation.
  void set_animation_duration(std::chrono::milliseconds duration) { duration_ = duration; }

  [[nodiscard]] Icon& icon() { return icon_; }
  [[nodiscard]] ProgressRing& ring() { return ring_; }
  [[nodiscard]] Gtk::Label& text() { return label_; }

 private:
  // Width of the visible content: the icon alone at 0, icon, gap and label at 1.
  int content_width(double fraction) const;
  bool on_tick(const Glib::RefPtr<Gdk::FrameClock>& clock);
  void apply(double fraction);

  ClipBin clip_;
  Gtk::Box content_{Gtk::ORIENTATION_HORIZONTAL, kGap};
  Icon icon_;
  ProgressRing ring_;
  Gtk::Label label_;
  bool label_shown_ = true;
  std::chrono::milliseconds duration_ = kAnimationDuration;
  double fraction_ = 1.0;
  double from_ = 1.0;
  gint64 start_time_ = 0;
  guint tick_id_ = 0;
};

}  // namespace kivo::runtime
