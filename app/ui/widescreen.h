#pragma once

namespace kivo {

// Windows at least this wide are wide (600 itself is): they get the navigation
// strip instead of the bottom bar, tiles instead of rows, and the save and add
// buttons in the bars instead of floating.
inline constexpr int kWidescreenWidth = 600;

[[nodiscard]] constexpr bool isWidescreen(int width) {
  return width >= kWidescreenWidth;
}

}  // namespace kivo
