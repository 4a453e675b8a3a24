/*
 * Ties a scrolled column to a top bar laid over it. Changes of the vertical adjustment reach the
 * bar as its scroll offset, and the bar's geometry changes resize a spacer at the head of the
 * column. The spacer takes the expanded height, so the content keeps its place in the column while
 * the bar shrinks.
 */
#include "tests/toolkit/collapsing_scroll_view.h"

#include <gtkmm/adjustment.h>

namespace kivo::runtime::test {

CollapsingScrollView::CollapsingScrollView() {
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_hexpand(true);
  scroller_.set_vexpand(true);
  column_.pack_start(spacer_, Gtk::PACK_SHRINK);
  scroller_.add(column_);
  add(scroller_);
  add_overlay(bar_);
  bar_.set_halign(Gtk::ALIGN_FILL);
  scroll_connection_ = scroller_.get_vadjustment()->signal_value_changed().connect(
      [this] { bar_.set_scroll_offset(scroller_.get_vadjustment()->get_value()); });
  bar_.signal_geometry_changed().connect(
      sigc::mem_fun(*this, &CollapsingScrollView::on_geometry_changed));
  on_geometry_changed();
  show_all_children();
}

CollapsingScrollView::~CollapsingScrollView() {
  // sigc++ does not track a plain lambda that captures `this`, so this connection has to be cut by
  // hand.
  scroll_connection_.disconnect();
}

void CollapsingScrollView::set_content(Gtk::Widget& content) {
  if (content_ != nullptr)
    column_.remove(*content_);
  content_ = &content;
  column_.pack_start(content, Gtk::PACK_EXPAND_WIDGET);
  content.show();
}

void CollapsingScrollView::on_geometry_changed() {
  spacer_.set_size_request(-1, bar_.geometry().expanded_height);
}

}  // namespace kivo::runtime::test
