#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "runtime/toolkit/list_geometry.h"

namespace kivo::runtime {

// One layout of a sectioned list worked out from its geometry alone, so that
// it can be checked without a display: which items are bound, where each one
// and each sticky header goes, and the scroll offset and range after it. The
// list's canvas applies a plan in one pass.

// What the canvas knows when it lays out.
struct ListLayoutRequest {
  double width = 0;
  // The top bar's full height at that width.
  double top_extent = 0;
  double viewport_height = 0;
  double pinned_height = 0;
  // The scroll offset before this layout.
  double offset = 0;
  // Added to the content's height: what shows below the top bar while there
  // are no sections (the empty widget), 0 when nothing does.
  double empty_height = 0;
  // Whether items can be bound at all (the list has an item builder).
  bool binds_items = true;
  // Whether sticky headers are shown (the list has a header builder).
  bool shows_headers = true;
  // The items bound before this layout, and the one of them that keeps the
  // focus: it stays bound (out of sight) so that the focus is not lost.
  std::vector<ItemPosition> bound;
  std::optional<ItemPosition> focused;
};

struct ListLayoutPlan {
  struct Item {
    ItemPosition position;
    Rect rect;  // in the view's coordinates
  };
  struct Header {
    int section = 0;
    double y = 0;  // in the view's coordinates
  };

  double offset = 0;
  // The content's height for the scroll range, at least the view's.
  double upper = 0;
  // Where the list's visible area begins in the view: the top bar's bottom.
  double pinned_line = 0;
  // What is bound after the layout, in position order.
  std::vector<Item> items;
  std::vector<Header> headers;
  // Items just outside the view, worth keeping bound for scrolling back.
  std::vector<ListGeometry::ItemRange> prepare_band;

  [[nodiscard]] bool binds(ItemPosition position) const;
  [[nodiscard]] bool shows_header(int section) const;
};

// The natural height of the item at a position at the geometry's width. The
// canvas binds the item to measure it: it is bound from then on.
using MeasureItem = std::function<double(ItemPosition)>;

// How far beyond the view items are bound ahead of time: a row of tiles, as
// much as a fast fling scrolls in one frame.
inline constexpr double kPrepareMargin = 300;

// Lays the list out at the request's width and top bar, measuring through
// `measure` the rows the geometry has not measured yet (recorded in
// `geometry`). The first item in view stays where it is on screen while the
// width, the top bar, the content or the measured rows above it change
// (unless the list is at its very top).
ListLayoutPlan plan_list_layout(ListGeometry& geometry, const ListLayoutRequest& request,
                                const MeasureItem& measure);

// The items the view shows at `offset` (below the pinned line), and with a
// margin those within it above and below.
std::vector<ListGeometry::ItemRange> items_in_view(const ListGeometry& geometry, double offset,
                                                   double viewport_height, double pinned_height,
                                                   double margin = 0);

[[nodiscard]] bool in_ranges(const std::vector<ListGeometry::ItemRange>& ranges,
                             ItemPosition position);

}  // namespace kivo::runtime
