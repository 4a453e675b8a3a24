#pragma once

#include <gtkmm/box.h>
#include <sigc++/signal.h>

#include "runtime/toolkit/clip_bin.h"
#include "runtime/toolkit/collapsing_top_bar_geometry.h"

namespace kivo::runtime {

// The pinned top bar of a scrolling page: a title row and, in narrow windows, a
// strip below it (the search field). Its height follows the scroll offset
// (collapsing_top_bar_geometry): the title row slides up under the bar's top
// edge while the strip stays whole. The owner fills both slots for the layout.
class CollapsingTopBar : public ClipBin {
 public:
  CollapsingTopBar();

  // The slots: boxes whose children the owner replaces when the layout changes.
  [[nodiscard]] Gtk::Box& title_row() { return title_row_; }
  [[nodiscard]] Gtk::Box& strip() { return strip_; }

  void set_widescreen(bool widescreen);
  void set_scroll_offset(double offset);
  [[nodiscard]] bool widescreen() const { return widescreen_; }
  [[nodiscard]] const CollapsingTopBarGeometry& geometry() const { return geometry_; }
  sigc::signal<void()>& signal_geometry_changed() { return geometry_changed_; }

 private:
  void update();

  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box title_row_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box strip_{Gtk::ORIENTATION_HORIZONTAL};
  bool widescreen_ = false;
  double offset_ = 0;
  CollapsingTopBarGeometry geometry_;
  sigc::signal<void()> geometry_changed_;
};

}  // namespace kivo::runtime
