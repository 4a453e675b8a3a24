/*
 * Works out one layout pass of a sectioned list as plain numbers. plan_list_layout notes where an
 * item in view stood under the old geometry, applies the new width and top extent, then repeats
 * three steps: correct the offset, choose the items to bind, measure those without a height. The
 * plan is filled from the offset this ends on. The geometry is changed in place, so heights
 * measured in one pass are there for the next.
 */
#include "runtime/toolkit/list_layout_plan.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kivo::runtime {

namespace {

// The first bound item in view and its place in the view.
struct Anchor {
  ItemPosition position;
  // Negative when the item's top is scrolled off: an item at 480 with an offset of 500 gives -20.
  double y = 0;
};

std::optional<Anchor> find_anchor(const ListGeometry& geometry, const ListLayoutRequest& request,
                                  const std::set<ItemPosition>& bound) {
  // At the very top nothing is held in place, so rows that appear or grow there push the list down
  // instead of scrolling out of view.
  if (request.offset <= 0)
    return std::nullopt;
  for (const auto& range :
       items_in_view(geometry, request.offset, request.viewport_height, request.pinned_height)) {
    for (int index = range.first; index < range.end; ++index) {
      const ItemPosition position{range.section, index};
      if (bound.contains(position))
        return Anchor{position, geometry.item_rect(position).y - request.offset};
    }
  }
  return std::nullopt;
}

// Never below the viewport height, which keeps the upper limit of the offset at 0 or more: content
// of 400 in a view of 600 gives 600, and std::clamp needs a range that is not reversed.
double content_upper(const ListGeometry& geometry, const ListLayoutRequest& request) {
  double upper = geometry.total_height();
  if (geometry.section_count() == 0)
    upper += request.empty_height;
  return std::max(upper, request.viewport_height);
}

// What the view binds at `offset`: the items in view, and the focused one.
std::set<ItemPosition> items_to_bind(const ListGeometry& geometry, const ListLayoutRequest& request,
                                     double offset, const std::set<ItemPosition>& bound) {
  std::set<ItemPosition> wanted;
  for (const auto& range :
       items_in_view(geometry, offset, request.viewport_height, request.pinned_height))
    for (int index = range.first; index < range.end; ++index)
      wanted.insert({range.section, index});
  // `bound` is the set of the round before. The focused item was added to that one too, so it
  // survives every round, even out of view.
  if (request.focused && bound.contains(*request.focused))
    wanted.insert(*request.focused);
  return wanted;
}

}  // namespace

std::vector<ListGeometry::ItemRange> items_in_view(const ListGeometry& geometry, double offset,
                                                   double viewport_height, double pinned_height,
                                                   double margin) {
  const double line = pinned_line(offset, geometry.top_extent(), pinned_height);
  return geometry.items_between(offset + line - margin, offset + viewport_height + margin);
}

ListLayoutPlan plan_list_layout(ListGeometry& geometry, const ListLayoutRequest& request,
                                const MeasureItem& measure) {
  std::set<ItemPosition> bound(request.bound.begin(), request.bound.end());
  // Must come before the width and top extent are set, since it needs the item's place in the old
  // layout.
  const std::optional<Anchor> anchor = find_anchor(geometry, request, bound);
  geometry.set_width(request.width);
  geometry.set_top_extent(request.top_extent);

  // The limit is worked out on each call, because measuring rows changes the total height between
  // calls.
  const auto clamped = [&](double offset) {
    return std::clamp(offset, 0.0, content_upper(geometry, request) - request.viewport_height);
  };
  double offset = request.offset;
  // Measuring new rows can move the anchor, and so what is in view; a few
  // rounds settle it.
  for (int round = 0; round < 4; ++round) {
    offset = clamped(offset);
    // An item that stood at 1000 under offset 900 has y 100; if the rows above grow by 40 it lies
    // at 1040 and the offset becomes 940. Differences under half a pixel are left alone. When the
    // position no longer exists, the offset is only clamped.
    if (anchor && geometry.contains(anchor->position)) {
      const double wanted = geometry.item_rect(anchor->position).y - anchor->y;
      if (std::abs(wanted - offset) >= 0.5)
        offset = clamped(wanted);
    }
    if (request.binds_items)
      bound = items_to_bind(geometry, request, offset, bound);
    bool measured_all = true;
    if (geometry.measures_rows()) {
      for (const ItemPosition& position : bound) {
        if (geometry.is_measured(position))
          continue;
        geometry.set_measured_height(position, measure(position));
        measured_all = false;
      }
    }
    // A round that measured nothing leaves the offset and the bound set in agreement with the
    // heights.
    if (measured_all)
      break;
  }

  ListLayoutPlan plan;
  // Clamped once more, as the last round may have measured rows after its own clamp.
  plan.offset = clamped(offset);
  plan.upper = content_upper(geometry, request);
  plan.pinned_line = pinned_line(plan.offset, geometry.top_extent(), request.pinned_height);
  for (const ItemPosition& position : bound) {
    Rect rect = geometry.item_rect(position);
    rect.y -= plan.offset;
    plan.items.push_back({position, rect});
  }
  if (request.shows_headers) {
    for (int section : geometry.sections_between(plan.offset + plan.pinned_line,
                                                 plan.offset + request.viewport_height))
      plan.headers.push_back(
          {section, sticky_header_y(geometry.section_top(section), geometry.section_bottom(section),
                                    geometry.header_height(), plan.offset, plan.pinned_line)});
  }
  plan.prepare_band = items_in_view(geometry, plan.offset, request.viewport_height,
                                    request.pinned_height, kPrepareMargin);
  return plan;
}

bool ListLayoutPlan::binds(ItemPosition position) const {
  return std::any_of(items.begin(), items.end(),
                     [position](const Item& item) { return item.position == position; });
}

bool ListLayoutPlan::shows_header(int section) const {
  return std::any_of(headers.begin(), headers.end(),
                     [section](const Header& header) { return header.section == section; });
}

// The end of a range is exclusive: first 3 and end 6 hold 3, 4 and 5.
bool in_ranges(const std::vector<ListGeometry::ItemRange>& ranges, ItemPosition position) {
  return std::any_of(ranges.begin(), ranges.end(), [&](const ListGeometry::ItemRange& range) {
    return range.section == position.section && position.index >= range.first &&
           position.index < range.end;
  });
}

}  // namespace kivo::runtime
