// Pure geometry of the toolkit: no display needed, but it runs in the same binary.
#include <gtest/gtest.h>

#include "runtime/toolkit/collapsing_top_bar_geometry.h"
#include "runtime/toolkit/easing.h"
#include "runtime/toolkit/wrap_layout.h"

namespace kivo::runtime::test {
namespace {

struct WrapCase {
  const char* name;
  std::vector<WrapSize> sizes;
  int width;
  std::vector<WrapPlacement> expected;
  int height;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const WrapCase& c, std::ostream* out) {
  *out << c.name;
}

class WrapLayoutTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapLayoutTest, PlacesItemsInRowsWithSpacing) {
  const WrapCase& c = GetParam();
  // The 8 is the gap both between items of a row and between rows; the expected positions below
  // are built on it.
  const WrapResult result = wrap_layout(c.sizes, c.width, 8);
  // Has to stop the test on a mismatch, since the loop indexes both lists by the expected count.
  ASSERT_EQ(result.placements.size(), c.expected.size());
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(result.placements[i].x, c.expected[i].x);
    EXPECT_EQ(result.placements[i].y, c.expected[i].y);
    EXPECT_EQ(result.placements[i].width, c.expected[i].width);
    EXPECT_EQ(result.placements[i].height, c.expected[i].height);
  }
  EXPECT_EQ(result.height, c.height);
}

// In WrapsWithRowSpacing, 100 + 8 + 93 is 201, one more than the width, so the second item starts
// a row at y = 32 + 8 = 40. The third follows it at x = 93 + 8 = 101, and the 40-high item sets
// the row height, giving 40 + 40 = 80 in all. In TooWideGetsItsOwnNarrowedRow, the 300 is cut to
// 200 and fills its row, so rows start at 0, 40 and 80 and end at 112.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrapLayoutTest,
    ::testing::Values(
        WrapCase{"Empty", {}, 400, {}, 0},
        WrapCase{"OneRow", {{100, 32}, {80, 32}}, 400, {{0, 0, 100, 32}, {108, 0, 80, 32}}, 32},
        // 100 + 8 + 92 is exactly 200: still one row.
        WrapCase{"ExactFit", {{100, 32}, {92, 32}}, 200, {{0, 0, 100, 32}, {108, 0, 92, 32}}, 32},
        WrapCase{"WrapsWithRowSpacing",
                 {{100, 32}, {93, 40}, {50, 32}},
                 200,
                 {{0, 0, 100, 32}, {0, 40, 93, 40}, {101, 40, 50, 32}},
                 80},
        WrapCase{"TooWideGetsItsOwnNarrowedRow",
                 {{50, 32}, {300, 32}, {50, 32}},
                 200,
                 {{0, 0, 50, 32}, {0, 40, 200, 32}, {0, 80, 50, 32}},
                 112}),
    [](const auto& info) { return std::string(info.param.name); });

struct BarCase {
  const char* name;
  double offset;
  bool widescreen;
  CollapsingTopBarGeometry expected;
};

void PrintTo(const BarCase& c, std::ostream* out) {
  *out << c.name;
}

class TopBarGeometryTest : public ::testing::TestWithParam<BarCase> {};

TEST_P(TopBarGeometryTest, HeightsFollowTheScrollOffset) {
  const BarCase& c = GetParam();
  const auto g = collapsing_top_bar_geometry(c.offset, c.widescreen);
  EXPECT_EQ(g.height, c.expected.height);
  EXPECT_EQ(g.title_row_height, c.expected.title_row_height);
  EXPECT_EQ(g.strip_height, c.expected.strip_height);
  EXPECT_EQ(g.expanded_height, c.expected.expanded_height);
}

// A narrow bar is a title row of 50 over a strip of 70, and only the title row gives way: offset
// 30 leaves 20 + 70 = 90. Offsets below 0 count as 0, and from 50 on the height stays at 70.
// Heights are whole numbers: 10.4 leaves 39.6 of the title row, which rounds to 40. A wide bar has
// no strip and ignores the offset.
INSTANTIATE_TEST_SUITE_P(
    Cases, TopBarGeometryTest,
    ::testing::Values(BarCase{"NarrowAtTop", 0, false, {120, 50, 70, 120}},
                      BarCase{"NarrowPulledPastTop", -40, false, {120, 50, 70, 120}},
                      BarCase{"NarrowHalfway", 30, false, {90, 20, 70, 120}},
                      BarCase{"NarrowFraction", 10.4, false, {110, 40, 70, 120}},
                      BarCase{"NarrowJustCollapsed", 50, false, {70, 0, 70, 120}},
                      BarCase{"NarrowFarDown", 5000, false, {70, 0, 70, 120}},
                      BarCase{"WideAtTop", 0, true, {70, 70, 0, 70}},
                      BarCase{"WideScrolled", 400, true, {70, 70, 0, 70}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EasingTest, CubicBezierMatchesKnownCurves) {
  // With both control points on the diagonal the curve is the identity, so each time must come
  // back as itself.
  for (double t : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0})
    EXPECT_NEAR(cubic_bezier(0.25, 0.25, 0.75, 0.75, t), t, 1e-6) << t;
  // CSS "ease" at half time, a published reference value.
  EXPECT_NEAR(cubic_bezier(0.25, 0.1, 0.25, 1.0, 0.5), 0.8024, 1e-3);
  // Times outside 0 to 1 give the end values exactly, not an extrapolation.
  EXPECT_EQ(cubic_bezier(0.4, 0, 0.2, 1, -1), 0.0);
  EXPECT_EQ(cubic_bezier(0.4, 0, 0.2, 1, 2), 1.0);
}

TEST(EasingTest, StandardCurveRisesFastThenSettles) {
  double previous = 0;
  // Twenty even steps, each strictly above the last: the curve may neither dip nor stand still.
  for (int i = 1; i <= 20; ++i) {
    const double value = standard_easing(i / 20.0);
    EXPECT_GT(value, previous);
    previous = value;
  }
  EXPECT_DOUBLE_EQ(standard_easing(1.0), 1.0);
  // Past the middle of the time most of the way is done.
  EXPECT_GT(standard_easing(0.5), 0.7);
  // The start is still gentle: after a tenth of the time, less than a tenth of the way is done.
  EXPECT_LT(standard_easing(0.1), 0.1);
}

}  // namespace
}  // namespace kivo::runtime::test
