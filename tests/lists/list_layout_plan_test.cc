#include "runtime/toolkit/list_layout_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/lists/sticky_header_cases.h"

namespace kivo::runtime {
namespace {

// A list 1280 × 800 under a top bar 190 high that shrinks to 140, laid out
// again and again as the canvas does: what one plan binds is what the next
// one starts from.
class ListPlanner : public ::testing::Test {
 protected:
  ListPlanner() {
    request.width = 1280;
    request.top_extent = 190;
    request.viewport_height = 800;
    request.pinned_height = 140;
  }

  const ListLayoutPlan& plan_at(double offset) {
    request.offset = offset;
    request.bound.clear();
    for (const ListLayoutPlan::Item& item : last.items)
      request.bound.push_back(item.position);
    measured.clear();
    last = plan_list_layout(geometry, request, [this](ItemPosition position) {
      measured.push_back(position);
      return heights(position);
    });
    return last;
  }

  // Rows shorter than the estimate of 72, as tall and taller.
  static double row_height(ItemPosition position) { return 60 + 12 * (position.index % 3); }

  [[nodiscard]] const ListLayoutPlan::Item* placed(ItemPosition position) const {
    auto found = std::find_if(last.items.begin(), last.items.end(),
                              [&](const auto& item) { return item.position == position; });
    return found == last.items.end() ? nullptr : &*found;
  }

  // The first item of the last plan below the pinned line, where the
  // geometry as it stands now puts it in the view.
  [[nodiscard]] ListLayoutPlan::Item first_in_view() const {
    for (const ListLayoutPlan::Item& item : last.items) {
      Rect rect = geometry.item_rect(item.position);
      rect.y -= last.offset;
      if (rect.bottom() > last.pinned_line)
        return {item.position, rect};
    }
    ADD_FAILURE() << "nothing in view";
    return {};
  }

  double (*heights)(ItemPosition) = row_height;
  ListGeometry geometry;
  ListLayoutRequest request;
  ListLayoutPlan last;
  std::vector<ItemPosition> measured;
};

TEST_F(ListPlanner, BindsTheTilesInViewAndPlacesThemInTheView) {
  geometry.set_sections({10000});
  // 4 columns of tiles 250 high; below the top bar and the header three rows
  // show (tops at 249, 503 and 757).
  plan_at(0);
  ASSERT_EQ(last.items.size(), 12U);
  EXPECT_EQ(last.items.front().position, (ItemPosition{0, 0}));
  EXPECT_EQ(last.items.back().position, (ItemPosition{0, 11}));
  EXPECT_DOUBLE_EQ(last.items.back().rect.y, 757);
  EXPECT_DOUBLE_EQ(last.upper, geometry.total_height());
  EXPECT_DOUBLE_EQ(last.pinned_line, 190);
  // The band bound ahead reaches a row of tiles further.
  EXPECT_EQ(last.prepare_band.front().end, 16);

  // Asked past the end, the view stops at the last row, and what it binds
  // moves with it.
  plan_at(1e9);
  EXPECT_DOUBLE_EQ(last.offset, geometry.total_height() - 800);
  EXPECT_NE(placed({0, 9999}), nullptr);
  EXPECT_EQ(placed({0, 0}), nullptr);
  EXPECT_DOUBLE_EQ(placed({0, 9999})->rect.y,
                   geometry.item_rect({0, 9999}).y - (geometry.total_height() - 800));
  EXPECT_TRUE(measured.empty());
}

TEST_F(ListPlanner, HeadersStickBelowTheTopBarUntilPushedOut) {
  geometry.set_sections({16, 16});
  plan_at(0);
  for (const test::StickyHeaderCase& c : test::sticky_header_cases(geometry.section_top(1))) {
    plan_at(c.offset);
    EXPECT_DOUBLE_EQ(last.pinned_line, c.top_bar_height) << "offset " << c.offset;
    ASSERT_FALSE(last.headers.empty());
    EXPECT_EQ(last.headers.front().section, 0);
    EXPECT_DOUBLE_EQ(last.headers.front().y, c.header_y) << "offset " << c.offset;
  }
  request.shows_headers = false;
  plan_at(0);
  EXPECT_TRUE(last.headers.empty());
}

TEST_F(ListPlanner, RowsAreMeasuredOnceAndFollowWithoutGaps) {
  geometry.set_rows(0);
  geometry.set_sections({1000});
  plan_at(0);
  ASSERT_GE(last.items.size(), 3U);
  // Everything bound was measured, and sits where its measured height says.
  for (const ListLayoutPlan::Item& item : last.items) {
    EXPECT_NE(std::find(measured.begin(), measured.end(), item.position), measured.end());
    EXPECT_DOUBLE_EQ(item.rect.height, row_height(item.position));
  }
  for (std::size_t i = 1; i < last.items.size(); ++i)
    EXPECT_DOUBLE_EQ(last.items[i].rect.y, last.items[i - 1].rect.bottom());
  // Rows that came into view as others shrank were measured too, down to the
  // view's bottom.
  EXPECT_GE(last.items.back().rect.bottom(), 800);
  plan_at(0);
  EXPECT_TRUE(measured.empty());
}

// New data keeps the items in view bound: the first of them stays where the
// new data puts it while the rows around it are measured.
TEST_F(ListPlanner, TheFirstItemInViewStaysStillAcrossChanges) {
  struct Case {
    const char* change;
    bool rows;
    void (*apply)(ListGeometry&, ListLayoutRequest&);
  };
  // Rows a little shorter than the estimate: those measured at the top count
  // with the estimate again after new data, which moves what the view shows.
  heights = [](ItemPosition) { return 66.0; };
  const Case cases[] = {
      {"a narrower window", false,
       [](ListGeometry&, ListLayoutRequest& request) { request.width = 700; }},
      {"a taller top bar", false,
       [](ListGeometry&, ListLayoutRequest& request) { request.top_extent = 250; }},
      {"new data, rows to measure again", true,
       [](ListGeometry& geometry, ListLayoutRequest&) { geometry.set_sections({1200}); }},
      {"a narrower window, rows to measure again", true,
       [](ListGeometry&, ListLayoutRequest& request) { request.width = 700; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    geometry = ListGeometry();
    request = ListLayoutRequest();
    request.width = 1280;
    request.top_extent = 190;
    request.viewport_height = 800;
    request.pinned_height = 140;
    last = ListLayoutPlan();
    if (c.rows)
      geometry.set_rows(0);
    geometry.set_sections({1000});
    // Far down: the rows above the view are estimates.
    plan_at(0);
    plan_at(c.rows ? 30000 : 50000);
    c.apply(geometry, request);
    const ListLayoutPlan::Item before = first_in_view();
    plan_at(last.offset);
    const ListLayoutPlan::Item* after = placed(before.position);
    if (after == nullptr) {
      ADD_FAILURE() << "no longer in view";
      continue;
    }
    // The offset follows the anchor to within half a pixel.
    EXPECT_NEAR(after->rect.y, before.rect.y, 0.5);
    // Rows measured again at their new width or for their new data.
    EXPECT_EQ(!measured.empty(), c.rows);
  }
}

TEST_F(ListPlanner, RowsMeasuredWhileScrollingUpDoNotMoveTheView) {
  geometry.set_rows(0);
  geometry.set_sections({1000});
  plan_at(0);
  plan_at(30000);
  for (int step = 0; step < 5; ++step) {
    SCOPED_TRACE(step);
    const ListLayoutPlan::Item watched = first_in_view();
    plan_at(last.offset - 120);
    EXPECT_FALSE(measured.empty());
    ASSERT_NE(placed(watched.position), nullptr);
    EXPECT_DOUBLE_EQ(placed(watched.position)->rect.y, watched.rect.y + 120);
  }
}

TEST_F(ListPlanner, AtTheTopNothingIsAnchored) {
  geometry.set_sections({1000});
  plan_at(0);
  request.top_extent = 250;
  plan_at(0);
  EXPECT_DOUBLE_EQ(last.offset, 0);
  EXPECT_DOUBLE_EQ(last.items.front().rect.y, 250 + 55 + 4);
}

TEST_F(ListPlanner, TheFocusedItemStaysBoundOutOfView) {
  geometry.set_sections({1000});
  plan_at(0);
  request.focused = ItemPosition{0, 1};
  plan_at(20000);
  ASSERT_NE(placed({0, 1}), nullptr);
  EXPECT_DOUBLE_EQ(placed({0, 1})->rect.y, geometry.item_rect({0, 1}).y - 20000);
  // An item that was not bound is not bound for the focus alone.
  request.focused = ItemPosition{0, 2};
  plan_at(20000);
  EXPECT_EQ(placed({0, 2}), nullptr);
}

TEST_F(ListPlanner, WithoutAnItemBuilderOnlyHeadersArePlaced) {
  geometry.set_sections({40});
  request.binds_items = false;
  plan_at(0);
  EXPECT_TRUE(last.items.empty());
  EXPECT_EQ(last.headers.size(), 1U);
}

TEST_F(ListPlanner, WithoutSectionsTheRangeHoldsTheEmptyWidget) {
  geometry.set_sections({});
  struct Case {
    double empty_height;
    double upper;
  };
  for (const Case c : {Case{0, 800}, Case{500, 800}, Case{900, 190 + 900}}) {
    request.empty_height = c.empty_height;
    plan_at(0);
    EXPECT_DOUBLE_EQ(last.upper, c.upper) << "empty widget " << c.empty_height;
    EXPECT_TRUE(last.items.empty());
  }
}

}  // namespace
}  // namespace kivo::runtime
