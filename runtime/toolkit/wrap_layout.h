#pragma once

#include <vector>

namespace kivo::runtime {

struct WrapSize {
  int width = 0;
  int height = 0;
};

struct WrapPlacement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct WrapResult {
  std::vector<WrapPlacement> placements;
  int height = 0;
};

// Places items left to right in rows no wider than `available_width`, starting
// a new row when the next item does not fit; `spacing` lies between items and
// between rows. An item wider than the row gets a row of its own and is
// narrowed to the row's width. Items sit at the top of their row.
WrapResult wrap_layout(const std::vector<WrapSize>& sizes, int available_width, int spacing);

}  // namespace kivo::runtime
