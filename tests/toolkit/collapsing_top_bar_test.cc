#include "runtime/toolkit/collapsing_top_bar.h"

#include <gtkmm/label.h>

#include "tests/toolkit/collapsing_scroll_view.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace kivo::runtime::test {
namespace {

class CollapsingTopBarTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    title_.set_size_request(-1, 40);
    view_.bar().title_row().pack_start(title_);
    view_.bar().strip().pack_start(search_);
    content_.set_size_request(-1, 3000);
    view_.set_content(content_);
  }

  void scroll_to(double offset) {
    view_.scroller().get_vadjustment()->set_value(offset);
    pump();
  }
  int top_of(Gtk::Widget& widget) {
    return window_rect(widget).get_y() - window_rect(view_).get_y();
  }

  CollapsingScrollView view_;
  Gtk::Label title_{"Velmora"};
  Gtk::Label search_{"Search Businesses"};
  Gtk::Label content_{"first entry"};
};

TEST_F(CollapsingTopBarTest, NarrowBarShrinksToTheSearchStripAsTheListScrolls) {
  show(view_, 599, 720);
  EXPECT_EQ(view_.bar().get_allocated_height(), 120);
  EXPECT_EQ(top_of(view_.bar().strip()), 50);
  EXPECT_EQ(top_of(content_), 120);
  EXPECT_TRUE(title_.get_mapped());

  scroll_to(30);
  EXPECT_EQ(view_.bar().get_allocated_height(), 90);
  // The strip keeps its 70 at the bottom of the bar; the title row slid up.
  EXPECT_EQ(top_of(view_.bar().strip()), 20);
  EXPECT_EQ(view_.bar().strip().get_allocated_height(), 70);
  EXPECT_EQ(top_of(view_.bar().title_row()), -30);
  // The content moves with the scroll and meets the bar's bottom edge.
  EXPECT_EQ(top_of(content_), 90);

  EXPECT_TRUE(title_.get_mapped());

  // Out of sight, the title row's controls are off the screen for Tab too.
  scroll_to(400);
  EXPECT_EQ(view_.bar().get_allocated_height(), 70);
  EXPECT_EQ(top_of(view_.bar().strip()), 0);
  EXPECT_FALSE(title_.get_mapped());

  scroll_to(0);
  EXPECT_EQ(view_.bar().get_allocated_height(), 120);
  EXPECT_EQ(top_of(view_.bar().title_row()), 0);
  EXPECT_TRUE(title_.get_mapped());
}

TEST_F(CollapsingTopBarTest, WideBarIsOneRowOfSeventyAtEveryOffset) {
  view_.bar().set_widescreen(true);
  show(view_, 1280, 720);
  EXPECT_EQ(view_.bar().get_allocated_height(), 70);
  EXPECT_FALSE(view_.bar().strip().get_mapped());
  EXPECT_EQ(top_of(content_), 70);
  scroll_to(300);
  EXPECT_EQ(view_.bar().get_allocated_height(), 70);
  EXPECT_EQ(top_of(view_.bar().title_row()), 0);

  // Switching layouts keeps the scroll position and re-derives the bar.
  view_.bar().set_widescreen(false);
  pump();
  EXPECT_EQ(view_.bar().get_allocated_height(), 70);
  EXPECT_TRUE(view_.bar().strip().get_mapped());
  EXPECT_TRUE(search_.get_mapped());
  EXPECT_EQ(view_.scroller().get_vadjustment()->get_value(), 300);
}

}  // namespace
}  // namespace kivo::runtime::test
