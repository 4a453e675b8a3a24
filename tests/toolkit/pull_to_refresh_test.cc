/*
 * Pulls a scrolled list down by calls, keys and hand-made scroll events, and counts how often a
 * refresh is signalled. A pull shows the spinner and the release decides: past the full distance
 * it refreshes, short of it the spinner just goes. Keys refresh at once, provided the page is on
 * screen.
 */
#include "runtime/toolkit/pull_to_refresh.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include "tests/toolkit/toolkit_test_support.h"

namespace kivo::runtime::test {
namespace {

using namespace std::chrono_literals;

class PullToRefreshTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // Far taller than the window, so the list really scrolls.
    content_.set_size_request(-1, 3000);
    list_.add(content_);
    refresh_.add(list_);
    refresh_.watch(list_);
    // Kept short so that the spinner leaves well within the one second a test waits for it.
    refresh_.set_settle_duration(100ms);
    refresh_.signal_refresh().connect([this] { ++refreshes_; });
  }

  PullToRefresh refresh_;
  Gtk::ScrolledWindow list_;
  Gtk::Label content_{"entries"};
  int refreshes_ = 0;
};

TEST_F(PullToRefreshTest, AFullPullRefreshesOnReleaseAndAShortOneDoesNot) {
  show(refresh_);
  refresh_.pull(60);
  pump();
  EXPECT_TRUE(refresh_.spinner().get_visible());
  refresh_.release();
  pump();
  EXPECT_EQ(refreshes_, 0);
  EXPECT_FALSE(refresh_.spinner().get_visible());

  // 20 beyond the full distance: the spinner stops at its resting place and does not follow
  // further.
  refresh_.pull(PullToRefresh::kPullDistance + 20);
  pump();
  // Fully pulled, the spinner rests 145 below the top.
  EXPECT_EQ(window_rect(refresh_.spinner()).get_y() - window_rect(refresh_).get_y(), 145);
  refresh_.release();
  // Checked without a pump(), so release() has to signal before it returns.
  EXPECT_EQ(refreshes_, 1);
  // The refresh is not awaited: the spinner goes away by itself.
  EXPECT_TRUE(runUntil([this] { return !refresh_.spinner().get_visible(); }, 1s));
}

struct RefreshKey {
  const char* name;
  guint keyval;
  GdkModifierType modifiers;
  int refreshes;
};

void PrintTo(const RefreshKey& key, std::ostream* out) {
  *out << key.name;
}

class RefreshKeyTest : public PullToRefreshTest,
                       public ::testing::WithParamInterface<RefreshKey> {};

TEST_P(RefreshKeyTest, KeysRefreshThePageOnScreen) {
  show(refresh_);
  press_key(*window_, GetParam().keyval, GetParam().modifiers);
  // press_key() sends a press and a release, so a count of 1 also shows that the release adds
  // nothing.
  EXPECT_EQ(refreshes_, GetParam().refreshes);
}

// The modifiers must match: R needs Ctrl, and F5 does nothing with Shift held.
INSTANTIATE_TEST_SUITE_P(Keys, RefreshKeyTest,
                         ::testing::Values(RefreshKey{"F5", GDK_KEY_F5, GdkModifierType(0), 1},
                                           RefreshKey{"CtrlR", GDK_KEY_r, GDK_CONTROL_MASK, 1},
                                           RefreshKey{"PlainR", GDK_KEY_r, GdkModifierType(0), 0},
                                           RefreshKey{"ShiftF5", GDK_KEY_F5, GDK_SHIFT_MASK, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PullToRefreshTest, AHiddenPageIgnoresTheKeys) {
  Gtk::Stack pages;
  Gtk::Label other("the other page");
  pages.add(refresh_, "refresh");
  pages.add(other, "other");
  show(pages);
  // The page stays a child of the stack and is only unmapped, which must be enough to silence its
  // keys.
  pages.set_visible_child(other);
  pump();
  press_key(*window_, GDK_KEY_F5);
  EXPECT_EQ(refreshes_, 0);
}

TEST_F(PullToRefreshTest, AMouseWheelAtTheTopIsNotAPull) {
  show(refresh_);
  GdkDevice* mouse = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  // Ten steps, so that a pull adding up over several events would show.
  for (int i = 0; i < 10; ++i) {
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    // The event owns a reference to its window, which gdk_event_free() drops, so one is taken
    // here.
    event->scroll.window = GDK_WINDOW(g_object_ref(list_.get_window()->gobj()));
    event->scroll.direction = GDK_SCROLL_SMOOTH;
    // Negative is upwards, and the list already stands at its top.
    event->scroll.delta_y = -1;
    gdk_event_set_device(event, mouse);
    gdk_event_set_source_device(event, mouse);
    gtk_widget_event(GTK_WIDGET(list_.gobj()), event);
    gdk_event_free(event);
  }
  pump();
  EXPECT_EQ(refresh_.pulled(), 0);
  EXPECT_FALSE(refresh_.spinner().get_visible());
  EXPECT_EQ(refreshes_, 0);
}

}  // namespace
}  // namespace kivo::runtime::test
