#pragma once

namespace kivo::runtime {

// Heights of the collapsing top bar for a scroll position, in logical pixels.
// Narrow windows: a title row over a search strip, 120 in all at the top of the
// list; scrolling shrinks the title row until only the 70-high strip is left.
// Wide windows: one 70-high title row at every position.
struct CollapsingTopBarGeometry {
  int height = 0;
  int title_row_height = 0;
  int strip_height = 0;
  // The height at the top of the list: where the list's content begins.
  int expanded_height = 0;

  friend bool operator==(const CollapsingTopBarGeometry&,
                         const CollapsingTopBarGeometry&) = default;
};

inline constexpr int kTopBarRowHeight = 70;
inline constexpr int kTopBarStripHeight = 70;
inline constexpr int kTopBarNarrowExpandedHeight = 120;

CollapsingTopBarGeometry collapsing_top_bar_geometry(double scroll_offset, bool widescreen);

}  // namespace kivo::runtime
