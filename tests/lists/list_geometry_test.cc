#include "runtime/toolkit/list_geometry.h"

#include <gtest/gtest.h>

namespace kivo::runtime {
namespace {

TEST(GridColumns, FollowTheColumnFormula) {
  struct Case {
    double width;
    int columns;
    double tile_width;
  };
  const Case cases[] = {
      {800, 2, 398},   {1212, 3, 1204.0 / 3}, {1213, 4, 300.25}, {404, 1, 404},
      {405, 2, 200.5}, {100, 1, 100},         {0, 1, 0},         {-20, 1, 0},
  };
  for (const Case& c : cases) {
    const GridColumns columns = grid_columns(c.width, GridSpec{});
    EXPECT_EQ(columns.count, c.columns) << "W = " << c.width;
    EXPECT_DOUBLE_EQ(columns.tile_width, c.tile_width) << "W = " << c.width;
  }
}

// Three sections of 5, 0 and 7 tiles under a 190-high top bar; the list is
// 1220 wide, so 1212 inside the padding: 3 columns of 401.33.
class GridGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    geometry.set_width(1220);
    geometry.set_top_extent(190);
    geometry.set_sections({5, 0, 7});
  }
  ListGeometry geometry;
};

TEST_F(GridGeometry, StacksSectionsOfHeaderAndPaddedRows) {
  EXPECT_EQ(geometry.columns().count, 3);
  EXPECT_DOUBLE_EQ(geometry.section_top(0), 190);
  // 55 header + 4 + two rows of 250 with a 4 gap + 4.
  EXPECT_DOUBLE_EQ(geometry.section_top(1), 190 + 55 + 512);
  // An empty section is its header alone.
  EXPECT_DOUBLE_EQ(geometry.section_top(2), 757 + 55);
  EXPECT_DOUBLE_EQ(geometry.total_height(), 812 + 55 + 4 + 3 * 250 + 2 * 4 + 4);

  const Rect tile = geometry.item_rect({0, 4});
  EXPECT_DOUBLE_EQ(tile.x, 4 + 1204.0 / 3 + 4);
  EXPECT_DOUBLE_EQ(tile.y, 190 + 55 + 4 + 254);
  EXPECT_DOUBLE_EQ(tile.width, 1204.0 / 3);
  EXPECT_DOUBLE_EQ(tile.height, 250);
  EXPECT_DOUBLE_EQ(geometry.item_rect({2, 0}).y, 812 + 55 + 4);
}

TEST_F(GridGeometry, FindsTheItemsOfAContentSpan) {
  struct Case {
    double top, bottom;
    std::vector<ListGeometry::ItemRange> expected;
  };
  const Case cases[] = {
      // The first row of section 0 only.
      {190, 400, {{0, 0, 3}}},
      // The gap between the rows holds no tile.
      {499, 503, {}},
      // The second, short row and the next sections' first row.
      {600, 900, {{0, 3, 5}, {2, 0, 3}}},
      // Everything.
      {0, 5000, {{0, 0, 5}, {2, 0, 7}}},
      // Below the content.
      {5000, 6000, {}},
  };
  for (const Case& c : cases) {
    const auto ranges = geometry.items_between(c.top, c.bottom);
    ASSERT_EQ(ranges.size(), c.expected.size()) << c.top << ".." << c.bottom;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      EXPECT_EQ(ranges[i].section, c.expected[i].section) << c.top << ".." << c.bottom;
      EXPECT_EQ(ranges[i].first, c.expected[i].first) << c.top << ".." << c.bottom;
      EXPECT_EQ(ranges[i].end, c.expected[i].end) << c.top << ".." << c.bottom;
    }
  }
  EXPECT_EQ(geometry.sections_between(700, 820), (std::vector<int>{0, 1, 2}));
}

TEST_F(GridGeometry, MovesAcrossColumnsRowsAndSections) {
  using D = ListGeometry::Direction;
  struct Case {
    ItemPosition from;
    D direction;
    std::optional<ItemPosition> to;
  };
  const Case cases[] = {
      {{0, 1}, D::down, ItemPosition{0, 4}},
      // Below the short last row's gap: the last item.
      {{0, 2}, D::down, ItemPosition{0, 4}},
      // From the last row into the next non-empty section, same column.
      {{0, 4}, D::down, ItemPosition{2, 1}},
      {{2, 1}, D::up, ItemPosition{0, 4}},
      {{2, 2}, D::up, ItemPosition{0, 4}},
      {{2, 0}, D::up, ItemPosition{0, 3}},
      {{0, 1}, D::up, std::nullopt},
      {{2, 0}, D::left, ItemPosition{0, 4}},
      {{0, 4}, D::right, ItemPosition{2, 0}},
      {{2, 6}, D::right, std::nullopt},
      {{2, 6}, D::down, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(geometry.neighbour(c.from, c.direction), c.to)
        << c.from.section << ":" << c.from.index << " dir " << static_cast<int>(c.direction);
  }
}

TEST(ListGeometryRows, FixedRowsAndArrowKeys) {
  ListGeometry geometry;
  geometry.set_rows(80);
  geometry.set_width(500);
  geometry.set_sections({2, 3});
  EXPECT_DOUBLE_EQ(geometry.total_height(), 55 + 160 + 55 + 240);
  const Rect row = geometry.item_rect({1, 2});
  EXPECT_DOUBLE_EQ(row.y, 55 + 160 + 55 + 160);
  EXPECT_DOUBLE_EQ(row.width, 500);
  EXPECT_EQ(geometry.neighbour({0, 1}, ListGeometry::Direction::down), (ItemPosition{1, 0}));
  EXPECT_EQ(geometry.neighbour({1, 0}, ListGeometry::Direction::up), (ItemPosition{0, 1}));
  EXPECT_EQ(geometry.neighbour({1, 0}, ListGeometry::Direction::right), std::nullopt);
}

TEST(ListGeometryRows, MeasuredRowsReplaceTheEstimate) {
  ListGeometry geometry;
  geometry.set_rows(0, 72);
  geometry.set_width(500);
  geometry.set_sections({4, 2});
  EXPECT_DOUBLE_EQ(geometry.total_height(), 55 + 4 * 72 + 55 + 2 * 72);
  EXPECT_FALSE(geometry.is_measured({0, 1}));

  EXPECT_DOUBLE_EQ(geometry.set_measured_height({0, 1}, 100), 28);
  EXPECT_TRUE(geometry.is_measured({0, 1}));
  EXPECT_DOUBLE_EQ(geometry.item_rect({0, 2}).y, 55 + 72 + 100);
  EXPECT_DOUBLE_EQ(geometry.item_rect({0, 2}).height, 72);
  EXPECT_DOUBLE_EQ(geometry.section_top(1), 55 + 4 * 72 + 28);

  // Row 1 spans [127, 227) of the content: a span inside it finds it alone.
  const auto ranges = geometry.items_between(150, 220);
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].first, 1);
  EXPECT_EQ(ranges[0].end, 2);
  // A span ending exactly where row 2 starts does not include it.
  EXPECT_EQ(geometry.items_between(60, 227)[0].end, 2);

  // A new width invalidates what was measured.
  geometry.set_width(400);
  EXPECT_FALSE(geometry.is_measured({0, 1}));
  EXPECT_DOUBLE_EQ(geometry.item_rect({0, 2}).y, 55 + 144);
}

TEST(StickyHeader, StaysBelowThePinnedTopBarUntilPushedOut) {
  // A top bar of 190 that collapses to 140; a section from 190 to 757.
  struct Case {
    double offset;
    double line;
    double header_y;
  };
  const Case cases[] = {
      {0, 190, 190},    // at its place under the expanded bar
      {30, 160, 160},   // the bar shrinks, the header follows it
      {100, 140, 140},  // pinned below the collapsed bar
      {500, 140, 140},  // still pinned while the section scrolls under it
      {600, 140, 102},  // the next header (at 757) pushes it up
  };
  for (const Case& c : cases) {
    const double line = pinned_line(c.offset, 190, 140);
    EXPECT_DOUBLE_EQ(line, c.line) << "offset " << c.offset;
    EXPECT_DOUBLE_EQ(sticky_header_y(190, 757, 55, c.offset, line), c.header_y)
        << "offset " << c.offset;
  }
  // Without a pinned part the top bar scrolls away entirely.
  EXPECT_DOUBLE_EQ(pinned_line(500, 190, 0), 0);
}

TEST(OffsetToReveal, ScrollsOnlyAsFarAsNeeded) {
  // Viewport 600 high, top bar 190 collapsing to 140, headers 55 cover below it.
  struct Case {
    const char* what;
    double offset, top, bottom, expected;
  };
  const Case cases[] = {
      {"already in view", 0, 300, 400, 0},
      {"below: bottom edge to the bottom", 0, 700, 800, 200},
      {"above: top edge under the header", 2000, 1000, 1100, 1000 - 140 - 55},
      {"above, first row: header just above it", 400, 249, 499, 54},
      {"content under the expanded bar: to the start", 400, 200, 300, 0},
      {"taller than the view: top wins", 0, 700, 1500, 700 - 140 - 55},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(offset_to_reveal(c.offset, c.top, c.bottom, 600, 190, 140, 55), c.expected)
        << c.what;
}

}  // namespace
}  // namespace kivo::runtime
