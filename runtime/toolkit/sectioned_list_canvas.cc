/*
 * Shows a sectioned list by keeping slot widgets for the items around the view and recycling them
 * as the offset moves. Setters and scrolling change the geometry, the builders or the adjustment
 * and then queue a resize or allocation; layout() does the rest: it asks the planner what belongs
 * in view, binds, releases and places the children, then reports the new offset. After a layout,
 * an idle handler binds items just outside the view in advance. Keyboard focus moves by position
 * rather than by widget, so a target may first have to be revealed and bound. Items appear once
 * both a make and a bind function are set.
 */
#include "runtime/toolkit/sectioned_list_canvas.h"

#include <gdk/gdkkeysyms.h>
#include <gdkmm/window.h>
#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "runtime/toolkit/list_item_slot.h"
#include "runtime/toolkit/list_layout_plan.h"

namespace kivo::runtime {

namespace {

// Shift-Tab, Up and Left count as backward. The answer decides whether the top bar or the content
// is tried first, and from which end the items are entered.
bool is_forward(Gtk::DirectionType direction) {
  return direction == Gtk::DIR_TAB_FORWARD || direction == Gtk::DIR_DOWN ||
         direction == Gtk::DIR_RIGHT;
}

// Rounds both edges instead of the size, so that neighbours sharing an edge meet without a gap or
// overlap. With x 10.4 and width 20.3 the edges round to 10 and 31, giving width 21; a neighbour
// starting at 30.7 also begins at 31. Rounding the width alone would give 20 and leave a one-pixel
// gap.
Gtk::Allocation to_allocation(double x, double y, double width, double height) {
  const int left = static_cast<int>(std::lround(x));
  const int top = static_cast<int>(std::lround(y));
  return {left, top, static_cast<int>(std::lround(x + width)) - left,
          static_cast<int>(std::lround(y + height)) - top};
}

// Does nothing for a null or unrealized widget, or for one that draws in its parent's window: none
// of these has a window of its own to raise.
void raise_window_of(Gtk::Widget* widget) {
  if (widget && widget->get_realized() && widget->get_has_window())
    widget->get_window()->raise();
}

}  // namespace

// Naming the type makes glibmm register a GType for this class, which the Scrollable interface and
// its properties need. The adjustments arrive later through those properties, so the vertical one
// is watched for replacement rather than read here.
SectionedListCanvas::SectionedListCanvas() : Glib::ObjectBase("KivoSectionedListCanvas") {
  set_has_window(true);
  get_style_context()->add_class("sectioned-list");
  property_vadjustment().signal_changed().connect(
      sigc::mem_fun(*this, &SectionedListCanvas::on_vadjustment_replaced));
}

SectionedListCanvas::~SectionedListCanvas() {
  value_changed_.disconnect();
  // This idle handler is a lambda holding a bare this, which sigc++ cannot track. Left connected,
  // it could run after the canvas is gone.
  refocus_.disconnect();
  preparing_.disconnect();
  // Managed slots are destroyed by their unparenting; the caller's own top and
  // empty widgets go back to the caller.
  unparent_item_slots();
  unparent_header_slots();
  if (top_slot_)
    top_slot_->unparent();
  if (empty_widget_)
    empty_widget_->unparent();
}

// ---- configuration ---------------------------------------------------------

void SectionedListCanvas::set_item_builder(MakeWidget make, BindItem bind) {
  make_item_ = std::move(make);
  bind_item_ = std::move(bind);
  // Slots contain widgets made by the old function, so none may survive into the pool: free_slot()
  // would hand them to the new bind function.
  drop_item_widgets();
  refresh();
}

void SectionedListCanvas::set_header_builder(MakeWidget make, BindHeader bind) {
  make_header_ = std::move(make);
  bind_header_ = std::move(bind);
  // Drops bound and spare headers alike, because place_headers() reuses a spare without calling
  // make_header_ again.
  unparent_header_slots();
  refresh();
}

void SectionedListCanvas::set_grid(const GridSpec& spec) {
  geometry_.set_grid(spec);
  refresh();
}

void SectionedListCanvas::set_rows(double row_height) {
  geometry_.set_rows(row_height);
  refresh();
}

void SectionedListCanvas::set_header_height(double height) {
  geometry_.set_header_height(height);
  refresh();
}

// The geometry changes first, since the checks below ask whether a position exists in the new
// data. Going from one section of 5 items to one of 3, slots 0 to 2 are bound again in place while
// 3 and 4 are released. New positions get their slots in the layout queued at the end.
void SectionedListCanvas::set_sections(std::vector<int> item_counts) {
  geometry_.set_sections(std::move(item_counts));
  if (current_ && !geometry_.contains(*current_))
    current_.reset();
  // Those bound ahead of time show the old data.
  drop_prepared_items();
  // Items in view keep their slots and are bound again to the new data.
  for (auto it = items_.begin(); it != items_.end();) {
    // The iterator moves on before the entry can be erased; erasing from a map invalidates just
    // the iterator to the erased entry. The other loops that erase while walking do the same.
    auto current = it++;
    if (!geometry_.contains(current->first)) {
      // The focus is given up while the slot still has its position, so that a focused slot does
      // not end up in the pool.
      if (get_focus_child() == current->second) {
        if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel()))
          window->unset_focus();
      }
      // No ranges to keep are passed, because this position no longer exists and its slot must not
      // wait in prepared_ for it.
      release_item(current, {});
    } else {
      bind_item_(*current->second->get_child(), current->first);
      current->second->item_changed();
    }
  }
  for (auto it = headers_.begin(); it != headers_.end();) {
    auto current = it++;
    if (current->first >= geometry_.section_count()) {
      current->second->set_child_visible(false);
      spare_headers_.push_back(current->second);
      headers_.erase(current);
    } else if (bind_header_) {
      bind_header_(*current->second->get_child(), current->first);
    }
  }
  refresh();
}

void SectionedListCanvas::set_top_widget(Gtk::Widget* widget) {
  // The event box is created on first use and then kept: later calls swap its child, and a null
  // widget merely hides it. Layout, measuring and focus all check its visibility, so a hidden box
  // takes no space.
  if (!top_slot_) {
    if (!widget)
      return;
    top_slot_ = Gtk::make_managed<Gtk::EventBox>();
    top_slot_->get_style_context()->add_class("list-top");
    top_slot_->set_parent(*this);
  }
  if (top_slot_->get_child())
    top_slot_->remove();
  if (widget) {
    top_slot_->add(*widget);
    top_slot_->show();
  } else {
    top_slot_->hide();
  }
  refresh();
}

void SectionedListCanvas::set_pinned_height(double height) {
  pinned_height_ = height;
  refresh();
}

void SectionedListCanvas::set_empty_widget(Gtk::Widget* widget) {
  // Unparenting directly does not pass through on_remove(), so the pointer is replaced here by
  // hand.
  if (empty_widget_)
    empty_widget_->unparent();
  empty_widget_ = widget;
  if (empty_widget_)
    empty_widget_->set_parent(*this);
  refresh();
}

void SectionedListCanvas::refresh() {
  // A resize rather than a plain allocation, because the setters can change the total height
  // reported as the natural height. Several setters called in a row still lead to one layout, as
  // GTK merges the requests.
  queue_resize();
}

// ---- queries ----------------------------------------------------------------

double SectionedListCanvas::offset() const {
  // Reads as 0 until a scroll view has supplied an adjustment, so geometry queries work before
  // that.
  return vadjustment_ ? vadjustment_->get_value() : 0;
}

// The adjustment clamps the value to its current bounds, which the last layout set. A real change
// comes back through on_value_changed(), which queues the new layout; without an adjustment the
// call is dropped.
void SectionedListCanvas::set_offset(double offset) {
  if (vadjustment_)
    vadjustment_->set_value(offset);
}

double SectionedListCanvas::viewport_height() const {
  return get_allocated_height();
}

std::vector<ListGeometry::ItemRange> SectionedListCanvas::visible_ranges() const {
  return items_in_view(geometry_, offset(), viewport_height(), pinned_height_);
}

// Finds items bound in items_ and returns null for others, including those prepared ahead of time,
// which are hidden.
Gtk::Widget* SectionedListCanvas::item_widget(ItemPosition position) const {
  auto found = items_.find(position);
  return found == items_.end() ? nullptr : found->second->get_child();
}

Gtk::Widget* SectionedListCanvas::header_widget(int section) const {
  auto found = headers_.find(section);
  return found == headers_.end() ? nullptr : found->second->get_child();
}

int SectionedListCanvas::created_item_count() const {
  // A slot sits in exactly one of these three containers at a time, so the sum counts the slots
  // that exist without counting one twice.
  return static_cast<int>(items_.size() + prepared_.size() + spare_items_.size());
}

// Widens the item's span by the geometry's padding so that it does not end up flush with the edge:
// an item from 300 to 350 with padding 8 asks for 292 to 358. The pinned and header heights are
// passed along because those parts cover the top of the view. An unknown position is ignored.
void SectionedListCanvas::reveal(ItemPosition position) {
  if (!geometry_.contains(position))
    return;
  const Rect rect = geometry_.item_rect(position);
  const double margin = geometry_.padding();
  set_offset(offset_to_reveal(offset(), rect.y - margin, rect.bottom() + margin, viewport_height(),
                              geometry_.top_extent(), pinned_height_, geometry_.header_height()));
}

// ---- children ---------------------------------------------------------------

ListItemSlot& SectionedListCanvas::free_slot() {
  if (!spare_items_.empty()) {
    ListItemSlot* slot = spare_items_.back();
    spare_items_.pop_back();
    return *slot;
  }
  auto* slot = Gtk::make_managed<ListItemSlot>();
  Gtk::Widget* item = make_item_();
  slot->add(*item);
  item->show();
  // The position is read when the item is activated, not captured here, because the same slot
  // serves many positions over its life.
  slot->signal_activate_item().connect([this, slot] {
    if (slot->position())
      item_activated_.emit(*slot->position());
  });
  // Hidden before it gets its parent, so that showing it below does not map an unbound slot.
  slot->set_child_visible(false);
  slot->set_parent(*this);
  slot->show();
  return *slot;
}

// The position must not be in items_ already: the assignment at the end would overwrite the old
// slot, which would stay a child but no longer be tracked. A prepared slot is taken over as it is,
// without calling the bind function again.
ListItemSlot& SectionedListCanvas::bind_item(ItemPosition position) {
  ListItemSlot* slot;
  if (auto prepared = prepared_.find(position); prepared != prepared_.end()) {
    slot = prepared->second;
    prepared_.erase(prepared);
  } else {
    slot = &free_slot();
    slot->set_position(position);
    bind_item_(*slot->get_child(), position);
    slot->item_changed();
  }
  slot->set_child_visible(true);
  items_[position] = slot;
  return *slot;
}

void SectionedListCanvas::release_item(std::map<ItemPosition, ListItemSlot*>::iterator found,
                                       const std::vector<ListGeometry::ItemRange>& keep_prepared) {
  ListItemSlot* slot = found->second;
  slot->set_child_visible(false);
  // Just out of view it stays bound, for scrolling back.
  if (in_ranges(keep_prepared, found->first)) {
    prepared_[found->first] = slot;
  } else {
    slot->set_position(std::nullopt);
    spare_items_.push_back(slot);
  }
  // Erased last, because the steps above still read the position through the iterator, which is
  // invalid from here on.
  items_.erase(found);
}

std::vector<ListGeometry::ItemRange> SectionedListCanvas::prepared_ranges() const {
  // The same question as visible_ranges() with a margin added, so the band also covers the items
  // in view; prepare_next_item() skips those that already have a slot.
  return items_in_view(geometry_, offset(), viewport_height(), pinned_height_, kPrepareMargin);
}

// The slots were already hidden while prepared, so clearing the position is enough to make them
// ready for free_slot().
void SectionedListCanvas::drop_prepared_items() {
  for (auto& [position, slot] : prepared_) {
    slot->set_position(std::nullopt);
    spare_items_.push_back(slot);
  }
  prepared_.clear();
}

void SectionedListCanvas::drop_prepared_items_outside(
    const std::vector<ListGeometry::ItemRange>& band) {
  for (auto it = prepared_.begin(); it != prepared_.end();) {
    auto current = it++;
    if (!in_ranges(band, current->first)) {
      current->second->set_position(std::nullopt);
      spare_items_.push_back(current->second);
      prepared_.erase(current);
    }
  }
}

void SectionedListCanvas::schedule_preparing() {
  // One handler at most is connected. It disconnects itself by returning false when there is
  // nothing left to do, and the next layout starts it again.
  if (!preparing_.connected() && make_item_ && bind_item_)
    preparing_ =
        Glib::signal_idle().connect(sigc::mem_fun(*this, &SectionedListCanvas::prepare_next_item));
}

bool SectionedListCanvas::prepare_next_item() {
  // An unmapped list stops preparing; the handler is connected again by a later layout.
  if (!get_mapped())
    return false;
  // Computed afresh on each call, since the user may have scrolled since the last one. Slots that
  // fell outside go back to the pool first and can be reused for the item bound below.
  const auto band = prepared_ranges();
  drop_prepared_items_outside(band);
  for (const auto& range : band) {
    for (int index = range.first; index < range.end; ++index) {
      const ItemPosition position{range.section, index};
      if (items_.contains(position) || prepared_.contains(position))
        continue;
      ListItemSlot& slot = free_slot();
      slot.set_position(position);
      bind_item_(*slot.get_child(), position);
      slot.item_changed();
      prepared_[position] = &slot;
      // Measuring at the width it will be given lays its texts out now.
      const Rect rect = geometry_.item_rect(position);
      int minimum = 0;
      int natural = 0;
      // The width goes through the same rounding as in layout(), so it matches the one allocated
      // later and GTK can answer from its size cache.
      slot.get_preferred_height_for_width(
          to_allocation(rect.x, rect.y, rect.width, rect.height).get_width(), minimum, natural);
      // Stops after one item and asks to be called again, which lets input and drawing run between
      // two bindings.
      return true;
    }
  }
  return false;
}

void SectionedListCanvas::drop_item_widgets() {
  // Applies when the focus is inside an item; focus in the top bar or the empty widget is left
  // alone. Clearing it does not clear current_, which the idle handler needs to find the entry
  // again.
  if (auto* focus = get_focus_child(); focus && dynamic_cast<ListItemSlot*>(focus)) {
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel()))
      window->unset_focus();
    // A new layout (tiles for rows) keeps the focus on the entry: once the
    // new widgets are laid out, unless the focus went elsewhere meanwhile.
    refocus_.disconnect();
    refocus_ = Glib::signal_idle().connect([this] {
      auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
      if (current_ && window && window->get_focus() == nullptr)
        focus_item(*current_);
      return false;
    });
  }
  unparent_item_slots();
}

void SectionedListCanvas::unparent_item_slots() {
  for (auto& [position, slot] : items_)
    slot->unparent();
  for (auto& [position, slot] : prepared_)
    slot->unparent();
  for (ListItemSlot* slot : spare_items_)
    slot->unparent();
  // Forgotten only after the loops, which walk these same containers. From the unparenting on, the
  // pointers must not be used.
  items_.clear();
  prepared_.clear();
  spare_items_.clear();
}

void SectionedListCanvas::unparent_header_slots() {
  for (auto& [section, slot] : headers_)
    slot->unparent();
  for (Gtk::EventBox* slot : spare_headers_)
    slot->unparent();
  headers_.clear();
  spare_headers_.clear();
}

// The container's path for removing a child, used also when GTK destroys the children. A slot may
// be in any of the containers, so all are searched. The pointer is forgotten before the
// unparenting, which may destroy the widget.
void SectionedListCanvas::on_remove(Gtk::Widget* widget) {
  if (widget == empty_widget_) {
    empty_widget_ = nullptr;
  } else if (widget == top_slot_) {
    top_slot_ = nullptr;
  } else {
    std::erase_if(items_, [widget](const auto& entry) { return entry.second == widget; });
    std::erase_if(prepared_, [widget](const auto& entry) { return entry.second == widget; });
    std::erase(spare_items_, widget);
    std::erase_if(headers_, [widget](const auto& entry) { return entry.second == widget; });
    std::erase(spare_headers_, widget);
  }
  widget->unparent();
}

void SectionedListCanvas::forall_vfunc(gboolean, GtkCallback callback, gpointer callback_data) {
  // Copies: the callback may remove the child it is given. The pooled slots
  // are listed too, so that destroying the list destroys them (unmapped, they
  // show nothing and read as not showing to assistive tools).
  std::vector<Gtk::Widget*> children;
  for (auto& [position, slot] : items_)
    children.push_back(slot);
  for (auto& [position, slot] : prepared_)
    children.push_back(slot);
  for (auto& [section, slot] : headers_)
    children.push_back(slot);
  children.insert(children.end(), spare_items_.begin(), spare_items_.end());
  children.insert(children.end(), spare_headers_.begin(), spare_headers_.end());
  if (empty_widget_)
    children.push_back(empty_widget_);
  // Last, so that its window is created above the others.
  if (top_slot_)
    children.push_back(top_slot_);
  for (Gtk::Widget* child : children)
    callback(child->gobj(), callback_data);
}

GType SectionedListCanvas::child_type_vfunc() const {
  // Children come only through the list's own setters.
  return G_TYPE_NONE;
}

// ---- size and layout ---------------------------------------------------------

Gtk::SizeRequestMode SectionedListCanvas::get_request_mode_vfunc() const {
  // The height comes from the geometry and not from a width passed in, so GTK need not ask for
  // height for width.
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

// The items and headers add nothing to the width: they are fitted to whatever the canvas gets. The
// wider of the top bar and the empty widget decides.
void SectionedListCanvas::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (top_slot_ && top_slot_->get_visible())
    top_slot_->get_preferred_width(minimum, natural);
  if (empty_widget_ && empty_widget_->get_visible()) {
    int empty_minimum = 0;
    int empty_natural = 0;
    empty_widget_->get_preferred_width(empty_minimum, empty_natural);
    minimum = std::max(minimum, empty_minimum);
    natural = std::max(natural, empty_natural);
  }
}

void SectionedListCanvas::get_preferred_height_vfunc(int& minimum, int& natural) const {
  // The scroll view shows any part of the content; nothing is required.
  minimum = 0;
  natural = static_cast<int>(geometry_.total_height());
}

void SectionedListCanvas::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  // There is no window before realizing; on_realize() then takes its place and size from the
  // allocation stored above.
  if (window_)
    window_->move_resize(allocation.get_x(), allocation.get_y(), allocation.get_width(),
                         allocation.get_height());
  layout();
}

// Sets all values in one call, so listeners do not see a new offset with old bounds. At a height
// of 600 a step is 60 and a page 540, which keeps a tenth of the old view on screen. The
// horizontal range equals its page size, so there is nothing to scroll sideways.
void SectionedListCanvas::configure_adjustments(double offset, double upper) {
  const double height = viewport_height();
  if (vadjustment_)
    vadjustment_->configure(offset, 0, upper, height * 0.1, height * 0.9, height);
  if (Glib::RefPtr<Gtk::Adjustment> horizontal = property_hadjustment().get_value()) {
    const double width = get_allocated_width();
    horizontal->configure(0, 0, width, width * 0.1, width * 0.9, width);
  }
}

ListLayoutRequest SectionedListCanvas::layout_request() {
  const double width = get_allocated_width();
  ListLayoutRequest request;
  request.width = width;
  // Reset first, so that a hidden or absent top bar leaves no old minimum behind for place_top().
  top_minimum_ = 0;
  if (top_slot_ && top_slot_->get_visible()) {
    int natural = 0;
    top_slot_->get_preferred_height_for_width(static_cast<int>(width), top_minimum_, natural);
    request.top_extent = natural;
  }
  request.viewport_height = viewport_height();
  request.pinned_height = pinned_height_;
  request.offset = offset();
  if (geometry_.section_count() == 0 && empty_widget_ && empty_widget_->get_visible()) {
    int minimum = 0;
    int natural = 0;
    empty_widget_->get_preferred_height_for_width(static_cast<int>(width), minimum, natural);
    request.empty_height = minimum;
  }
  // Tells the planner whether items can be bound at all; the header flag below does the same for
  // headers, whose functions place_headers() calls unchecked.
  request.binds_items = make_item_ && bind_item_;
  request.shows_headers = make_header_ && bind_header_;
  Gtk::Widget* focused = get_focus_child();
  for (const auto& [position, slot] : items_) {
    request.bound.push_back(position);
    if (slot == focused)
      request.focused = position;
  }
  return request;
}

// The order matters: the plan fixes the offset, the adjustments take it over, and binding must
// come before the allocations, since at() throws for a planned item without a slot. The flag set
// here makes on_value_changed() hold back while the adjustments are being configured.
void SectionedListCanvas::layout() {
  in_layout_ = true;
  const int width = get_allocated_width();
  // Measuring a row needs its widget: it is bound from then on.
  const ListLayoutPlan plan =
      plan_list_layout(geometry_, layout_request(), [this, width](ItemPosition position) {
        auto found = items_.find(position);
        ListItemSlot& slot = found != items_.end() ? *found->second : bind_item(position);
        int minimum = 0;
        int natural = 0;
        slot.get_preferred_height_for_width(width, minimum, natural);
        return static_cast<double>(natural);
      });
  configure_adjustments(plan.offset, plan.upper);
  // Runs after planning, so a slot bound just to be measured is released here if the plan leaves
  // it out.
  if (make_item_ && bind_item_)
    bind_planned_items(plan);
  for (const ListLayoutPlan::Item& item : plan.items) {
    Gtk::Allocation allocation =
        to_allocation(item.rect.x, item.rect.y, item.rect.width, item.rect.height);
    items_.at(item.position)->size_allocate(allocation);
  }
  place_headers(plan);
  if (empty_widget_ && empty_widget_->get_visible()) {
    if (geometry_.section_count() == 0) {
      empty_widget_->set_child_visible(true);
      const double top = geometry_.top_extent() - plan.offset;
      int minimum = 0;
      int natural = 0;
      empty_widget_->get_preferred_height_for_width(width, minimum, natural);
      // Fills the view below the top bar, but never less than the minimum height. With a view of
      // 600, a top extent of 100 and offset 0, it starts at 100 and gets 500, or more if its
      // minimum is larger.
      Gtk::Allocation allocation =
          to_allocation(0, top, width, std::max<double>(minimum, viewport_height() - top));
      empty_widget_->size_allocate(allocation);
    } else {
      empty_widget_->set_child_visible(false);
    }
  }
  place_top(plan.pinned_line);
  in_layout_ = false;
  // Page code hears of a new offset once everything is in place.
  if (std::exchange(offset_moved_in_layout_, false))
    offset_changed_.emit(offset());
  schedule_preparing();
}

// Releases before it binds, so that slots leaving the view can serve the ones coming in. When the
// view moves from rows 0 to 9 to rows 1 to 10, row 0 gives up its slot first; row 10 then takes
// its prepared slot if it has one, else a pooled one, and a new slot is made only when the pool is
// empty.
void SectionedListCanvas::bind_planned_items(const ListLayoutPlan& plan) {
  for (auto it = items_.begin(); it != items_.end();) {
    auto current = it++;
    if (!plan.binds(current->first))
      release_item(current, plan.prepare_band);
  }
  drop_prepared_items_outside(plan.prepare_band);
  for (const ListLayoutPlan::Item& item : plan.items)
    if (!items_.contains(item.position))
      bind_item(item.position);
}

// A header whose section stays in view keeps its slot and is just moved, without being bound
// again. New data reaches it through set_sections() instead.
void SectionedListCanvas::place_headers(const ListLayoutPlan& plan) {
  const double width = get_allocated_width();
  for (auto it = headers_.begin(); it != headers_.end();) {
    auto current = it++;
    if (!plan.shows_header(current->first)) {
      current->second->set_child_visible(false);
      spare_headers_.push_back(current->second);
      headers_.erase(current);
    }
  }
  bool mapped_header = false;
  for (const ListLayoutPlan::Header& header : plan.headers) {
    auto found = headers_.find(header.section);
    Gtk::EventBox* slot;
    if (found != headers_.end()) {
      slot = found->second;
    } else {
      if (!spare_headers_.empty()) {
        slot = spare_headers_.back();
        spare_headers_.pop_back();
      } else {
        slot = Gtk::make_managed<Gtk::EventBox>();
        slot->get_style_context()->add_class("list-header");
        Gtk::Widget* widget = make_header_();
        slot->add(*widget);
        widget->show();
        slot->set_parent(*this);
        slot->show();
      }
      bind_header_(*slot->get_child(), header.section);
      slot->set_child_visible(true);
      headers_[header.section] = slot;
      mapped_header = true;
    }
    Gtk::Allocation allocation = to_allocation(0, header.y, width, geometry_.header_height());
    slot->size_allocate(allocation);
  }
  // A header window mapped now went to the top of the stack; the top bar
  // stays above the header it pushes out.
  if (mapped_header)
    raise_window_of(top_slot_);
}

// The bar's bottom edge sits on the given line, and it shrinks as the line rises until its minimum
// height, after which it slides out at the top. With extent 200 and minimum 60, a line at 120
// gives height 120 at y 0; a line at 40 gives height 60 at y -20.
void SectionedListCanvas::place_top(double line) {
  if (!top_slot_ || !top_slot_->get_visible())
    return;
  const double extent = geometry_.top_extent();
  const double height = std::min(extent, std::max<double>(top_minimum_, line));
  Gtk::Allocation allocation = to_allocation(0, line - height, get_allocated_width(), height);
  top_slot_->size_allocate(allocation);
}

// ---- window and drawing -----------------------------------------------------

void SectionedListCanvas::on_realize() {
  set_realized();
  const Gtk::Allocation allocation = get_allocation();
  GdkWindowAttr attributes{};
  attributes.x = allocation.get_x();
  attributes.y = allocation.get_y();
  attributes.width = allocation.get_width();
  attributes.height = allocation.get_height();
  attributes.window_type = GDK_WINDOW_CHILD;
  attributes.wclass = GDK_INPUT_OUTPUT;
  attributes.visual = get_visual()->gobj();
  attributes.event_mask = get_events() | Gdk::EXPOSURE_MASK | Gdk::BUTTON_PRESS_MASK |
                          Gdk::BUTTON_RELEASE_MASK | Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK |
                          Gdk::TOUCH_MASK | Gdk::POINTER_MOTION_MASK;
  window_ =
      Gdk::Window::create(get_parent_window(), &attributes, GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
  set_window(window_);
  register_window(window_);
}

void SectionedListCanvas::on_unrealize() {
  // The base unregisters and destroys the widget's window.
  Gtk::Container::on_unrealize();
  window_.reset();
}

bool SectionedListCanvas::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Paints the background only when the canvas's own window is being drawn; the children are left
  // to the base class.
  if (window_ && gtk_cairo_should_draw_window(cr->cobj(), window_->gobj()))
    get_style_context()->render_background(cr, 0, 0, get_allocated_width(), get_allocated_height());
  return Gtk::Container::on_draw(cr);
}

// ---- scrolling -----------------------------------------------------------------

void SectionedListCanvas::on_vadjustment_replaced() {
  value_changed_.disconnect();
  vadjustment_ = property_vadjustment().get_value();
  if (vadjustment_)
    value_changed_ = vadjustment_->signal_value_changed().connect(
        sigc::mem_fun(*this, &SectionedListCanvas::on_value_changed));
  queue_resize();
}

// During a layout the change comes from configure_adjustments(), when children are not yet in
// place, so it is only noted and layout() reports it at the end. Otherwise an allocation is
// enough, because scrolling leaves the requested size as it was.
void SectionedListCanvas::on_value_changed() {
  if (in_layout_) {
    offset_moved_in_layout_ = true;
    return;
  }
  offset_changed_.emit(offset());
  queue_allocate();
}

// ---- keyboard focus --------------------------------------------------------------

bool SectionedListCanvas::focus_item(ItemPosition position) {
  return focus_item_in(position, Gtk::DIR_TAB_FORWARD);
}

// Scrolling only queues a layout, so the target may have no slot yet; it is bound here because the
// focus needs a widget at once. The allocation is queued explicitly, since revealing an item
// already in view changes no offset and would not queue one.
bool SectionedListCanvas::focus_item_in(ItemPosition position, Gtk::DirectionType direction) {
  if (!geometry_.contains(position) || !make_item_ || !bind_item_)
    return false;
  reveal(position);
  auto found = items_.find(position);
  ListItemSlot& slot = found != items_.end() ? *found->second : bind_item(position);
  queue_allocate();
  return slot.child_focus(direction);
}

bool SectionedListCanvas::focus_content(Gtk::DirectionType direction) {
  if (geometry_.section_count() == 0)
    return empty_widget_ && empty_widget_->get_visible() && empty_widget_->child_focus(direction);
  // The list is one stop of the Tab order: it is entered at the entry that
  // had the focus last, or else at the first (last) one in view.
  if (current_ && geometry_.contains(*current_))
    return focus_item_in(*current_, direction);
  const auto ranges = visible_ranges();
  std::optional<ItemPosition> target;
  // The end of a range is exclusive: for items 5 to 11 it is 12, so going backward enters at 11.
  // With nothing in view, the step from index -1 of section 0 looks for the first item of the
  // list.
  if (!ranges.empty())
    target = is_forward(direction) ? ItemPosition{ranges.front().section, ranges.front().first}
                                   : ItemPosition{ranges.back().section, ranges.back().end - 1};
  else
    target = geometry_.step({0, -1}, 1);
  return target && focus_item_in(*target, direction);
}

bool SectionedListCanvas::focus_top(Gtk::DirectionType direction) {
  return top_slot_ && top_slot_->get_visible() && top_slot_->child_focus(direction);
}

// Going forward, the order is top bar, then content; going backward it is reversed. Returning
// false tells GTK that the focus should leave the list, as happens when Tab runs past the content
// or Shift-Tab past the top bar.
bool SectionedListCanvas::on_focus(Gtk::DirectionType direction) {
  Gtk::Widget* focused = get_focus_child();
  if (!focused) {
    if (is_forward(direction))
      return focus_top(direction) || focus_content(direction);
    return focus_content(direction) || focus_top(direction);
  }
  if (focused == top_slot_) {
    if (top_slot_->child_focus(direction))
      return true;
    return is_forward(direction) && focus_content(direction);
  }
  if (focused == empty_widget_) {
    if (empty_widget_->child_focus(direction))
      return true;
    return !is_forward(direction) && focus_top(direction);
  }
  auto* slot = dynamic_cast<ListItemSlot*>(focused);
  if (!slot || !slot->position())
    return false;
  return focus_from_item(*slot, direction);
}

// The slot must have a position, which on_focus() checks. Tab stays within the entry or leaves it,
// while the arrow keys move between entries by asking the geometry for the neighbour.
bool SectionedListCanvas::focus_from_item(ListItemSlot& slot, Gtk::DirectionType direction) {
  const ItemPosition at = *slot.position();
  std::optional<ItemPosition> next;
  switch (direction) {
    case Gtk::DIR_TAB_FORWARD:
      // The entry, then its own buttons, then out of the list.
      return slot.child_focus(direction);
    case Gtk::DIR_TAB_BACKWARD:
      return slot.child_focus(direction) || focus_top(direction);
    case Gtk::DIR_UP:
      next = geometry_.neighbour(at, ListGeometry::Direction::up);
      break;
    case Gtk::DIR_DOWN:
      next = geometry_.neighbour(at, ListGeometry::Direction::down);
      break;
    case Gtk::DIR_LEFT:
      next = geometry_.neighbour(at, ListGeometry::Direction::left);
      break;
    case Gtk::DIR_RIGHT:
      next = geometry_.neighbour(at, ListGeometry::Direction::right);
      break;
  }
  if (next)
    return focus_item_in(*next, direction);
  // Above the first row comes the top bar; past the last entry the focus stays.
  if (direction == Gtk::DIR_UP)
    return focus_top(direction);
  // True claims the move although nothing changed, which keeps GTK from taking the focus out of
  // the list.
  return true;
}

void SectionedListCanvas::on_set_focus_child(Gtk::Widget* child) {
  Gtk::Container::on_set_focus_child(child);
  // A null child, the top bar or the empty widget leaves current_ as it was, so the list still
  // remembers its entry after the focus has gone elsewhere.
  if (auto* slot = dynamic_cast<ListItemSlot*>(child); slot && slot->position())
    current_ = slot->position();
}

// Walks row by row and stops before the first one more than a page from the start. With a view of
// 500, a pinned height of 40 and headers of 30, a page is 430: from a row at 0, with rows every
// 100, it passes 100, 200 and 300 and returns the row at 400. The first neighbour is accepted at
// any distance, so rows taller than the view can still be passed. Empty when there is no
// neighbour.
std::optional<ItemPosition> SectionedListCanvas::page_target(ItemPosition from, bool down) const {
  const double page = std::max(viewport_height() - pinned_height_ - geometry_.header_height(), 1.0);
  const double start = geometry_.item_rect(from).y;
  const auto direction = down ? ListGeometry::Direction::down : ListGeometry::Direction::up;
  std::optional<ItemPosition> target;
  while (auto next = geometry_.neighbour(target.value_or(from), direction)) {
    if (target && std::abs(geometry_.item_rect(*next).y - start) > page)
      break;
    target = next;
  }
  return target;
}

bool SectionedListCanvas::on_key_press_event(GdkEventKey* event) {
  auto* slot = dynamic_cast<ListItemSlot*>(get_focus_child());
  // Masks out lock states such as Caps Lock, which would otherwise count as modifiers and disable
  // these keys.
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (slot == nullptr || !slot->position() || modifiers != 0)
    return Gtk::Container::on_key_press_event(event);
  const ItemPosition at = *slot->position();
  std::optional<ItemPosition> target;
  switch (event->keyval) {
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      target = geometry_.step({0, -1}, 1);
      break;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: {
      const int last = geometry_.section_count() - 1;
      // Starts one past the last item and steps back: with 5 items in section 2 it goes from index
      // 5 to 4. Home mirrors this from index -1.
      target = geometry_.step({last, geometry_.item_count(last)}, -1);
      break;
    }
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      target = page_target(at, false);
      break;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      target = page_target(at, true);
      break;
    default:
      return Gtk::Container::on_key_press_event(event);
  }
  // At the first or last entry already, the key is still the list's: the
  // scroll view must not page away from the focused entry.
  if (target && *target != at)
    focus_item_in(*target, Gtk::DIR_TAB_FORWARD);
  return true;
}

}  // namespace kivo::runtime
