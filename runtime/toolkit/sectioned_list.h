#pragma once

#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <vector>

#include "runtime/toolkit/list_geometry.h"

namespace kivo::runtime {

class SectionedListCanvas;

// A vertical scroll view of sections, each a sticky header over a body of items
// laid out as a grid of equal tiles or as rows, under an optional top bar that
// scrolls with it and may stay pinned at a height it reports.
//
// Only what is in view has widgets: item and header widgets come from factory
// callbacks, are bound to a position when they scroll in and are recycled for
// other positions when they scroll out, so 10,000 items cost what a screenful
// costs. A binder must set everything the widget shows, since the widget may
// have shown another item before.
//
// Keyboard: every item is focusable and Enter (or Space, or a click) activates
// it; arrow keys move between items, Tab visits each item and then its own
// buttons, and the item that receives focus is scrolled into view.
//
// Style classes: "sectioned-list" (the background), "list-top" (around the top
// bar), "list-header" (around each header), "list-item" (around each item,
// focusable: style its :focus outline).
class SectionedList : public Gtk::ScrolledWindow {
 public:
  // Returns a new managed widget, its parts shown (the list shows the widget).
  using MakeWidget = std::function<Gtk::Widget*()>;
  using BindItem = std::function<void(Gtk::Widget& item, ItemPosition position)>;
  using BindHeader = std::function<void(Gtk::Widget& header, int section)>;

  SectionedList();
  ~SectionedList() override;

  // Replacing a factory drops the widgets made by the one before.
  void set_item_builder(MakeWidget make, BindItem bind);
  void set_header_builder(MakeWidget make, BindHeader bind);

  void set_grid(const GridSpec& spec);
  // Rows of one height; 0 measures each row as it scrolls in.
  void set_rows(double row_height);
  void set_header_height(double height);
  // The number of items of each section; everything in view is bound again.
  void set_sections(std::vector<int> item_counts);

  // The top bar above the sections (nullptr: none). It scrolls away until
  // `pinned_height` of it is left; it is given its natural height at the top of
  // the list and shrinks (not below its minimum height) while the list scrolls.
  // The sticky headers stay just below it.
  void set_top_widget(Gtk::Widget* widget);
  void set_pinned_height(double height);
  // Shown below the top bar instead of the sections while there are none.
  // Like the top bar, a managed widget is destroyed when replaced.
  void set_empty_widget(Gtk::Widget* widget);

  [[nodiscard]] double scroll_offset() const;
  void set_scroll_offset(double offset);
  // Emitted on every change of the scroll offset, with the new offset.
  sigc::signal<void(double)>& signal_scroll_offset_changed();
  sigc::signal<void(ItemPosition)>& signal_item_activated();

  void scroll_to_item(ItemPosition position);
  bool focus_item(ItemPosition position);

  [[nodiscard]] const ListGeometry& geometry() const;
  // The widget bound to a position now, or nullptr when it is not in view.
  [[nodiscard]] Gtk::Widget* item_widget(ItemPosition position) const;
  [[nodiscard]] Gtk::Widget* header_widget(int section) const;
  // Item widgets made so far (bound ones and the pool).
  [[nodiscard]] int created_item_count() const;

 private:
  SectionedListCanvas* canvas_;  // a managed child
};

}  // namespace kivo::runtime
