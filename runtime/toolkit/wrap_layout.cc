/*
 * Fills rows in a single pass, tracking the next free x, the top of the current row and its
 * tallest item.
 */
#include "runtime/toolkit/wrap_layout.h"

#include <algorithm>

namespace kivo::runtime {

WrapResult wrap_layout(const std::vector<WrapSize>& sizes, int available_width, int spacing) {
  WrapResult result;
  result.placements.reserve(sizes.size());
  const int row_width = std::max(available_width, 0);
  int x = 0;
  int row_top = 0;
  int row_height = 0;
  bool row_empty = true;
  for (const WrapSize& size : sizes) {
    const int width = std::min(size.width, row_width);
    // With a row of 100 and spacing 8, widths 50 and 40 end at 98; a third of 30 would end at 136
    // and starts a new row. The first item of a row is not tested, so no row stays empty.
    if (!row_empty && x + spacing + width > row_width) {
      row_top += row_height + spacing;
      x = 0;
      row_height = 0;
      row_empty = true;
    }
    if (!row_empty)
      x += spacing;
    result.placements.push_back({x, row_top, width, size.height});
    x += width;
    row_height = std::max(row_height, size.height);
    row_empty = false;
  }
  result.height = sizes.empty() ? 0 : row_top + row_height;
  return result;
}

}  // namespace kivo::runtime
