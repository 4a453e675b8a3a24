#include "runtime/toolkit/collapsing_top_bar.h"

#include <gtkmm/stylecontext.h>

namespace kivo::runtime {

CollapsingTopBar::CollapsingTopBar() {
  get_style_context()->add_class("collapsing-top-bar");
  set_anchor(Anchor::start, Anchor::end);
  set_valign(Gtk::ALIGN_START);
  title_row_.get_style_context()->add_class("top-bar-title-row");
  strip_.get_style_context()->add_class("top-bar-strip");
  content_.pack_start(title_row_, Gtk::PACK_SHRINK);
  add(content_);
  content_.show();
  title_row_.show();
  update();
}

void CollapsingTopBar::set_widescreen(bool widescreen) {
  if (widescreen == widescreen_)
    return;
  widescreen_ = widescreen;
  update();
}

void CollapsingTopBar::set_scroll_offset(double offset) {
  offset_ = offset;
  update();
}

void CollapsingTopBar::update() {
  const auto geometry = collapsing_top_bar_geometry(offset_, widescreen_);
  // At the top the title row has what the strip leaves of the expanded height;
  // while collapsing it keeps that height and slides away under the top edge.
  const auto expanded = collapsing_top_bar_geometry(0, widescreen_);
  title_row_.set_size_request(-1, expanded.title_row_height);
  strip_.set_size_request(-1, expanded.strip_height);
  // Only the layout decides whether the strip is there (a show_all() of the
  // page must not bring it back), so it leaves the bar in wide windows.
  const bool has_strip = expanded.strip_height > 0;
  if (has_strip && strip_.get_parent() == nullptr) {
    content_.pack_start(strip_, Gtk::PACK_SHRINK);
    strip_.show_all();
  } else if (!has_strip && strip_.get_parent() != nullptr) {
    content_.remove(strip_);
  }
  set_shown_size(-1, geometry.height);
  // A title row scrolled wholly out of sight is unmapped, so that Tab and the
  // accessibility tree do not reach buttons nobody can see.
  title_row_.set_child_visible(geometry.title_row_height > 0);
  if (geometry == geometry_)
    return;
  geometry_ = geometry;
  geometry_changed_.emit();
}

}  // namespace kivo::runtime
