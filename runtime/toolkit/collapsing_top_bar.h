#pragma once

#include <glibmm/refptr.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>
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

// A scrolling page under a pinned collapsing top bar. The bar floats over the
// top of the list, so the list's viewport never changes size as the bar
// shrinks; the content starts below the expanded bar and scrolls under it.
class CollapsingScrollView : public Gtk::Overlay {
 public:
  CollapsingScrollView();
  ~CollapsingScrollView() override;

  [[nodiscard]] CollapsingTopBar& bar() { return bar_; }
  [[nodiscard]] Gtk::ScrolledWindow& scroller() { return scroller_; }
  // The page's content, placed below the expanded bar.
  void set_content(Gtk::Widget& content);

 private:
  void on_geometry_changed();

  Gtk::ScrolledWindow scroller_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box spacer_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Widget* content_ = nullptr;
  CollapsingTopBar bar_;
  sigc::connection scroll_connection_;
};

}  // namespace kivo::runtime
