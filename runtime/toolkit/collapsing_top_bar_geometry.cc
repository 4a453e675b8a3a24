#include "runtime/toolkit/collapsing_top_bar_geometry.h"

#include <algorithm>
#include <cmath>

namespace kivo::runtime {

CollapsingTopBarGeometry collapsing_top_bar_geometry(double scroll_offset, bool widescreen) {
  if (widescreen)
    return {kTopBarRowHeight, kTopBarRowHeight, 0, kTopBarRowHeight};
  // A list pulled past its top (negative offset) shows the bar fully expanded.
  const double offset = std::max(scroll_offset, 0.0);
  const int height = std::max(
      kTopBarStripHeight,
      static_cast<int>(std::lround(static_cast<double>(kTopBarNarrowExpandedHeight) - offset)));
  return {height, height - kTopBarStripHeight, kTopBarStripHeight, kTopBarNarrowExpandedHeight};
}

}  // namespace kivo::runtime
