/*
 * Wraps one canvas in a scrolled window and forwards the calls of the public interface to it. The
 * list holds nothing but the pointer; geometry, widget recycling, scrolling and keyboard focus are
 * the canvas's work, so the rules for each call are found there.
 */
#include "runtime/toolkit/sectioned_list.h"

#include "runtime/toolkit/sectioned_list_canvas.h"

namespace kivo::runtime {

SectionedList::SectionedList() : canvas_(Gtk::make_managed<SectionedListCanvas>()) {
  // Without a horizontal bar the canvas is simply given the window's width and lays its items out
  // within it.
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // Adding the canvas hands it the scrolled window's adjustments, and through these it learns the
  // scroll offset.
  add(*canvas_);
  canvas_->show();
}

// The canvas is managed, so its container destroys it and nothing is deleted here.
SectionedList::~SectionedList() = default;

void SectionedList::set_item_builder(MakeWidget make, BindItem bind) {
  canvas_->set_item_builder(std::move(make), std::move(bind));
}

void SectionedList::set_header_builder(MakeWidget make, BindHeader bind) {
  canvas_->set_header_builder(std::move(make), std::move(bind));
}

void SectionedList::set_grid(const GridSpec& spec) {
  canvas_->set_grid(spec);
}

void SectionedList::set_rows(double row_height) {
  canvas_->set_rows(row_height);
}

void SectionedList::set_header_height(double height) {
  canvas_->set_header_height(height);
}

void SectionedList::set_sections(std::vector<int> item_counts) {
  canvas_->set_sections(std::move(item_counts));
}

void SectionedList::set_top_widget(Gtk::Widget* widget) {
  canvas_->set_top_widget(widget);
}

void SectionedList::set_pinned_height(double height) {
  canvas_->set_pinned_height(height);
}

void SectionedList::set_empty_widget(Gtk::Widget* widget) {
  canvas_->set_empty_widget(widget);
}

double SectionedList::scroll_offset() const {
  return canvas_->offset();
}

// The adjustment clamps the value to its range; before the canvas has an adjustment the call does
// nothing.
void SectionedList::set_scroll_offset(double offset) {
  canvas_->set_offset(offset);
}

sigc::signal<void(double)>& SectionedList::signal_scroll_offset_changed() {
  return canvas_->signal_offset_changed();
}

sigc::signal<void(ItemPosition)>& SectionedList::signal_item_activated() {
  return canvas_->signal_item_activated();
}

void SectionedList::scroll_to_item(ItemPosition position) {
  canvas_->reveal(position);
}

// Returns false when the position does not exist or no item builder is set.
bool SectionedList::focus_item(ItemPosition position) {
  return canvas_->focus_item(position);
}

const ListGeometry& SectionedList::geometry() const {
  return canvas_->geometry();
}

Gtk::Widget* SectionedList::item_widget(ItemPosition position) const {
  return canvas_->item_widget(position);
}

Gtk::Widget* SectionedList::header_widget(int section) const {
  return canvas_->header_widget(section);
}

int SectionedList::created_item_count() const {
  return canvas_->created_item_count();
}

}  // namespace kivo::runtime
