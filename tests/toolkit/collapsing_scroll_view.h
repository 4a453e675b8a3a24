#pragma once

#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include "runtime/toolkit/collapsing_top_bar.h"

namespace kivo::runtime::test {

// A scrolling page under a pinned collapsing top bar, the smallest host that
// drives the bar from a scroll offset (the pages host theirs in a SectionedList). The bar floats
// over the top of the list, so the list's viewport never changes size as the bar shrinks; the
// content starts below the expanded bar and scrolls under it.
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

}  // namespace kivo::runtime::test
