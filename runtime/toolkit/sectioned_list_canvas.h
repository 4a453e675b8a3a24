#pragma once

#include <gtkmm/container.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/scrollable.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "runtime/toolkit/list_geometry.h"
#include "runtime/toolkit/list_layout_plan.h"

namespace kivo::runtime {

class ListItemSlot;

// The scrollable surface inside a SectionedList: it lays out the top bar, the
// sticky section headers and the items in view, binding recycled widgets to the
// positions that scroll in. Only SectionedList uses it.
//
// The interface comes first among the bases: glibmm adds it to the custom type
// only while that type is being set up, before the Container part is built.
class SectionedListCanvas : public Gtk::Scrollable, public Gtk::Container {
 public:
  using MakeWidget = std::function<Gtk::Widget*()>;
  using BindItem = std::function<void(Gtk::Widget&, ItemPosition)>;
  using BindHeader = std::function<void(Gtk::Widget&, int)>;

  SectionedListCanvas();
  ~SectionedListCanvas() override;

  void set_item_builder(MakeWidget make, BindItem bind);
  void set_header_builder(MakeWidget make, BindHeader bind);
  void set_grid(const GridSpec& spec);
  void set_rows(double row_height);
  void set_header_height(double height);
  void set_sections(std::vector<int> item_counts);
  void set_top_widget(Gtk::Widget* widget);
  void set_pinned_height(double height);
  void set_empty_widget(Gtk::Widget* widget);

  [[nodiscard]] const ListGeometry& geometry() const { return geometry_; }
  [[nodiscard]] double offset() const;
  void set_offset(double offset);
  void reveal(ItemPosition position);
  bool focus_item(ItemPosition position);
  [[nodiscard]] Gtk::Widget* item_widget(ItemPosition position) const;
  [[nodiscard]] Gtk::Widget* header_widget(int section) const;
  [[nodiscard]] int created_item_count() const;
  [[nodiscard]] int bound_item_count() const { return static_cast<int>(items_.size()); }

  sigc::signal<void(ItemPosition)>& signal_item_activated() { return item_activated_; }
  sigc::signal<void(double)>& signal_offset_changed() { return offset_changed_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_realize() override;
  void on_unrealize() override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_focus(Gtk::DirectionType direction) override;
  void on_set_focus_child(Gtk::Widget* child) override;
  bool on_key_press_event(GdkEventKey* event) override;
  void forall_vfunc(gboolean include_internals, GtkCallback callback,
                    gpointer callback_data) override;
  void on_remove(Gtk::Widget* widget) override;
  GType child_type_vfunc() const override;

 private:
  void on_vadjustment_replaced();
  void on_value_changed();
  void configure_adjustments(double offset, double upper);
  // What the planner needs to know; measures the top bar for it.
  ListLayoutRequest layout_request();
  void layout();
  void bind_planned_items(const ListLayoutPlan& plan);
  void place_headers(const ListLayoutPlan& plan);
  void place_top(double line);
  ListItemSlot& bind_item(ItemPosition position);
  // A slot from the pool, or a new one.
  ListItemSlot& free_slot();
  void release_item(std::map<ItemPosition, ListItemSlot*>::iterator found,
                    const std::vector<ListGeometry::ItemRange>& keep_prepared);
  // While the main loop is idle, the items just outside the view are bound
  // and laid out at their width ahead of time, one a call, so that a scroll
  // frame only moves and draws the ones that come into view.
  void schedule_preparing();
  bool prepare_next_item();
  void drop_prepared_items();
  void drop_prepared_items_outside(const std::vector<ListGeometry::ItemRange>& band);
  [[nodiscard]] std::vector<ListGeometry::ItemRange> prepared_ranges() const;
  void drop_item_widgets();
  // Every slot of that kind, bound or pooled, unparented (so destroyed) and forgotten.
  void unparent_item_slots();
  void unparent_header_slots();
  void refresh();
  bool focus_item_in(ItemPosition position, Gtk::DirectionType direction);
  bool focus_content(Gtk::DirectionType direction);
  bool focus_top(Gtk::DirectionType direction);
  bool focus_from_item(ListItemSlot& slot, Gtk::DirectionType direction);
  // Where Page Up or Page Down goes from `from`: about one view away, and at
  // least to the next row.
  [[nodiscard]] std::optional<ItemPosition> page_target(ItemPosition from, bool down) const;
  [[nodiscard]] std::vector<ListGeometry::ItemRange> visible_ranges() const;
  [[nodiscard]] double viewport_height() const;

  ListGeometry geometry_;
  MakeWidget make_item_;
  BindItem bind_item_;
  MakeWidget make_header_;
  BindHeader bind_header_;
  double pinned_height_ = 0;

  // Bound items in view, items bound ahead of time (hidden) and the pool of
  // free slots; every slot is a child of the canvas.
  std::map<ItemPosition, ListItemSlot*> items_;
  std::map<ItemPosition, ListItemSlot*> prepared_;
  std::vector<ListItemSlot*> spare_items_;
  sigc::connection preparing_;
  std::map<int, Gtk::EventBox*> headers_;
  std::vector<Gtk::EventBox*> spare_headers_;
  Gtk::EventBox* top_slot_ = nullptr;
  Gtk::Widget* empty_widget_ = nullptr;
  // The entry that had the focus last: Tab into the list comes back to it.
  std::optional<ItemPosition> current_;
  // Gives the focus back to the entry once widgets of a new factory show it.
  sigc::connection refocus_;
  int top_minimum_ = 0;

  Glib::RefPtr<Gdk::Window> window_;
  Glib::RefPtr<Gtk::Adjustment> vadjustment_;
  sigc::connection value_changed_;
  bool in_layout_ = false;
  // The offset moved while laying out: told once the layout is done.
  bool offset_moved_in_layout_ = false;
  sigc::signal<void(ItemPosition)> item_activated_;
  sigc::signal<void(double)> offset_changed_;
};

}  // namespace kivo::runtime
