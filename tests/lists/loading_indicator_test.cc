/*
 * Checks a loading indicator on two levels: the animation document is rendered frame by frame
 * without a window, and the widget is run inside real windows until it shows either the animation
 * or a spinner. Both levels judge the picture by counting blue pixels on a 75 by 75 surface. The
 * animation player is looked up in a process-wide service registry, so the fixture fills that
 * registry before each test and empties it afterwards. Tests that need a missing player clear it
 * again before their widget goes on screen.
 */
#include "runtime/toolkit/loading_indicator.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "plugins/animation/animation_plugin.h"
#include "runtime/services/animation_player.h"
#include "runtime/services/service_registry.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace kivo::runtime {
namespace {

// Opaque pixels of the primary blue #1976D2, give or take rounding.
int blue_pixels(const Cairo::RefPtr<Cairo::ImageSurface>& surface) {
  surface->flush();
  const auto near = [](std::uint32_t pixel, int shift, int wanted) {
    return std::abs(static_cast<int>((pixel >> shift) & 0xff) - wanted) <= 2;
  };
  int count = 0;
  for (int y = 0; y < surface->get_height(); ++y) {
    // The stride is in bytes, so it is added to the byte pointer before the cast to 32-bit pixels.
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(surface->get_data() + y * surface->get_stride());
    for (int x = 0; x < surface->get_width(); ++x)
      count += (row[x] >> 24) == 0xff && near(row[x], 16, 0x19) && near(row[x], 8, 0x76) &&
               near(row[x], 0, 0xd2);
  }
  return count;
}

// Returns an empty string when the lookup fails. The failure is recorded with EXPECT because a
// fatal ASSERT can't be used in a function that returns a value.
std::string asset() {
  GBytes* bytes =
      g_resources_lookup_data(kLoadingAnimationResource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  EXPECT_NE(bytes, nullptr) << "the asset is in the application's resources";
  if (!bytes)
    return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // The size is passed so that zero bytes don't cut the text short, and the copy is made before
  // the unref because the data belongs to the GBytes.
  std::string text(data, size);
  g_bytes_unref(bytes);
  return text;
}

class LoadingIndicatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing comes first; done after the registration it would remove the player that the tests
    // look up.
    ServiceRegistry::instance().clear();
    animation_plugin_register_with_registrar(nullptr);
  }
  void TearDown() override { ServiceRegistry::instance().clear(); }
};

TEST_F(LoadingIndicatorTest, TheAssetIsATriangleAnimationTheRlottiePlayerPlays) {
  auto player = ServiceRegistry::instance().get<AnimationPlayer>();
  ASSERT_NE(player, nullptr);
  auto document = player->load(asset());
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->frame_count(), 90);
  EXPECT_DOUBLE_EQ(document->frame_rate(), 60);

  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 75, 75);
  const auto drawn = [&](int frame) {
    document->render(frame, surface->cobj());
    return blue_pixels(surface);
  };
  // The outline draws around from nothing and leaves again.
  EXPECT_EQ(drawn(0), 0);
  // At 60 frames a second, 12, 50 and 85 are 0.2, 0.83 and 1.42 seconds into the 1.5 second run.
  const int early = drawn(12);
  const int middle = drawn(50);
  EXPECT_GT(early, 0);
  EXPECT_GT(middle, early);
  EXPECT_LT(drawn(85), middle);

  EXPECT_EQ(player->load("{ not a lottie document"), nullptr);
  EXPECT_EQ(player->load(""), nullptr);
}

TEST_F(LoadingIndicatorTest, PlaysInA75BoxWith8AroundCentred) {
  Gtk::Window window;
  window.set_default_size(400, 300);
  LoadingIndicator indicator;
  window.add(indicator);
  window.show_all();
  ASSERT_TRUE(test::pump());
  // The animation takes the empty box's place after the first frame.
  ASSERT_TRUE(indicator.plays_animation());
  ASSERT_TRUE(test::pump());

  const Gtk::Allocation box = indicator.get_child()->get_allocation();
  EXPECT_EQ(box.get_width(), 75);
  EXPECT_EQ(box.get_height(), 75);
  EXPECT_EQ(indicator.get_margin_top(), 8);
  EXPECT_EQ(indicator.get_margin_start(), 8);
  // Half of 400 is 200 and half of 75 is 37.5. Allocations are whole pixels, so the box starts at
  // 162 or 163 and its centre is off by a half, hence the tolerance.
  EXPECT_NEAR(box.get_x() + 37.5, 200, 1);
  EXPECT_NEAR(box.get_y() + 37.5, 150, 1);

  // It moves: what it shows changes from frame to frame as time passes.
  const auto snapshot = [&] {
    // A new surface starts transparent, so each count covers just the picture of that moment.
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 75, 75);
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(GTK_WIDGET(indicator.get_child()->gobj()), cr->cobj());
    return blue_pixels(surface);
  };
  // Waits for some blue first, as frame 0 draws none, and keeps that count to compare later
  // pictures with.
  int first = 0;
  ASSERT_TRUE(test::runUntil([&] { return (first = snapshot()) > 0; }));
  ASSERT_TRUE(test::runUntil([&] { return snapshot() != first; }));
}

// Nothing is loaded before the indicator is on screen; then the animation
// starts, or the spinner stands in.
TEST_F(LoadingIndicatorTest, ThePlayerIsAskedForOnlyOnceTheIndicatorIsOnScreen) {
  int made = 0;
  ServiceRegistry::instance().clear();
  // The factory counts its calls and gives back null, so one test covers both when the player is
  // requested and what happens without one.
  ServiceRegistry::instance().provideOnFirstUse<AnimationPlayer>([&made] {
    ++made;
    return std::shared_ptr<AnimationPlayer>();
  });
  Gtk::Window window;
  LoadingIndicator indicator;
  window.add(indicator);
  EXPECT_EQ(made, 0);
  window.show_all();
  ASSERT_TRUE(test::pump());
  EXPECT_EQ(made, 1);
  EXPECT_NE(dynamic_cast<Gtk::Spinner*>(indicator.get_child()), nullptr);
}

TEST_F(LoadingIndicatorTest, ASpinnerOfTheSameSizeStandsInWithoutAPlayableDocument) {
  const auto check_spinner = [](LoadingIndicator& indicator) {
    Gtk::Window window;
    window.add(indicator);
    window.show_all();
    ASSERT_TRUE(test::pump());
    EXPECT_FALSE(indicator.plays_animation());
    auto* spinner = dynamic_cast<Gtk::Spinner*>(indicator.get_child());
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->property_active());
    int width = 0;
    int height = 0;
    spinner->get_size_request(width, height);
    EXPECT_EQ(width, 75);
    EXPECT_EQ(height, 75);
    // The window is local to the lambda while the indicator belongs to the caller, so the two are
    // parted before the window goes.
    window.remove();
  };
  LoadingIndicator missing("/org/velmora/kivo_ui/assets/no_such_animation.riv");
  check_spinner(missing);

  ServiceRegistry::instance().clear();
  LoadingIndicator without_player;
  check_spinner(without_player);
}

}  // namespace
}  // namespace kivo::runtime
