#pragma once

#include <vector>

namespace kivo::runtime::test {

// Two sections of 16 tiles under a top bar 190 high that shrinks to 140: at
// each offset, the top bar's height (where the list's area begins) and where
// the first section's header stands in the view.
struct StickyHeaderCase {
  double offset;
  int top_bar_height;
  int header_y;
};

inline std::vector<StickyHeaderCase> sticky_header_cases(double second_section_top) {
  return {
      {0, 190, 190},
      {30, 160, 160},
      {400, 140, 140},
      // The second header, 55 high, pushes the first one up.
      {second_section_top - 140 - 20, 140, 140 - 55 + 20},
  };
}

}  // namespace kivo::runtime::test
