// The ways between the screens inside the program's real root screen: the
// overviews' entries, the detail screens leading to each other, and a delete
// that starts the main screen afresh on the right page.
#include "app/pages/screen_routes.h"

#include <gtest/gtest.h>

#include "app/home.h"
#include "app/main_app.h"
#include "app/pages/business_detail.h"
#include "app/pages/listing_detail.h"
#include "runtime/toolkit/navigator.h"
#include "runtime/toolkit/overlay_layer.h"
#include "tests/detail/detail_test_support.h"

namespace kivo::test {
namespace {

using namespace std::chrono_literals;
using runtime::test::click;
using runtime::test::pump;
using test::runUntil;

// Looks through the whole widget tree, so the tests reach the Home wherever the root screen nests
// it. The count also catches a second Home built beside the first.
Home& homeOf(MainApp& app) {
  auto found = findAll(app, [](Gtk::Widget& w) { return dynamic_cast<Home*>(&w) != nullptr; });
  EXPECT_EQ(found.size(), 1u);
  return static_cast<Home&>(*found.front());
}

class ScreenRoutesTest : public DetailWindowTest {
 protected:
  // The root screen as the program's entry puts it in its container.
  MainApp& start() {
    // The window owns this managed widget once it is added, so the reference handed out ends when
    // a later start() replaces the root screen.
    auto* app = Gtk::make_managed<MainApp>(session_);
    if (Gtk::Widget* previous = window_->get_child()) {
      // A managed widget taken out of its container is the taker's to delete.
      window_->remove();
      // The unnamed pointer is a temporary that dies at the semicolon, so the previous root screen
      // and its children are deleted before the new one goes in.
      std::unique_ptr<Gtk::Widget>{previous};
      window_->add(*app);
      // The window is already up here, and a newly added child starts hidden until it is shown
      // itself.
      app->show();
      pump();
    } else {
      show(*app, 1280, 720);
    }
    return *app;
  }
  static runtime::Navigator& navigatorOf(MainApp& app) {
    return *runtime::Navigator::of(homeOf(app));
  }
  template <typename Screen>
  static Screen* topOf(MainApp& app) {
    // Null when the top screen is of another type, so a null check in a test also proves which
    // kind of screen was opened.
    return dynamic_cast<Screen*>(navigatorOf(app).top());
  }
};

TEST_F(ScreenRoutesTest, OverviewEntriesOpenTheirScreens) {
  serve(cafeLuna());
  MainApp& app = start();
  Home& home = homeOf(app);

  // Emitting the panel's signal tests the route from an activated entry to its screen without
  // waiting for the overview to load any entries.
  home.businessesOverview().panel().signal_entry_activated().emit(
      Business{.id = 7, .name = "Cafe"});
  auto* business = topOf<BusinessDetail>(app);
  ASSERT_NE(business, nullptr);
  EXPECT_EQ(business->id(), 7);
  EXPECT_EQ(business->title(), "Cafe");
  // Back to the Home, so that the second route starts from the same place as the first.
  navigatorOf(app).pop();

  Business entry = Business::fromJson(cafeLuna());
  entry.listings->erase(entry.listings->begin() + 1);
  home.jobsOverview().panel().signal_entry_activated().emit(entry);
  auto* listing = topOf<JobListingDetail>(app);
  ASSERT_NE(listing, nullptr);
  EXPECT_EQ(listing->title(), "Welder");
  EXPECT_EQ(listing->business().id, 7);
}

TEST_F(ScreenRoutesTest, TheDetailScreensLeadToEachOther) {
  serve(cafeLuna());
  MainApp& app = start();
  openBusinessDetail(homeOf(app), 7, "Cafe");
  auto* business = topOf<BusinessDetail>(app);
  ASSERT_NE(business, nullptr);
  // The screen is pushed at once, but its job list exists only after a while; clicking a row
  // before that would go through a null pointer.
  ASSERT_TRUE(runUntil([&] { return business->jobList() != nullptr; }));
  pump();

  click(business->jobList()->items()[1]->row());
  auto* listing = topOf<JobListingDetail>(app);
  ASSERT_NE(listing, nullptr);
  EXPECT_EQ(listing->listing().name, "Barista");
  EXPECT_EQ(listing->business().name, "Cafe Luna");

  // The business name loads the whole business again.
  const int before = requestsTo("/businessdata/business/7");
  click(*listing->businessName());
  auto* again = topOf<BusinessDetail>(app);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, business);
  EXPECT_EQ(again->title(), "Cafe Luna");
  // Home, business, listing and business again make four: the link pushes a new screen instead of
  // going back to the one already in the stack.
  EXPECT_EQ(navigatorOf(app).depth(), 4u);
  // The count was taken just before the click, so the load made by the first business screen is
  // not mistaken for this one.
  EXPECT_TRUE(runUntil([&] { return requestsTo("/businessdata/business/7") == before + 1; }));
}

TEST_F(ScreenRoutesTest, ADeleteStartsAFreshHomeOnTheRightPage) {
  session_->loggedIn.set(true);
  const Business cafe = Business::fromJson(cafeLuna());
  struct Case {
    const char* name;
    std::function<void(Home&)> open;
    HomePage page;
  };
  const std::vector<Case> cases{
      {"business", [](Home& home) { openBusinessDetail(home, 7, "Cafe"); }, HomePage::businesses},
      {"listing", [&cafe](Home& home) { openJobListingDetail(home, (*cafe.listings)[0], cafe); },
       HomePage::jobs},
  };
  // The second case runs in the window the first one left behind, so its start() replaces the
  // fresh root screen that the first delete brought in.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serve(cafeLuna());
    MainApp& old = start();
    FinalizeCounter finalized;
    // Watched before the delete, because afterwards there may be no old root screen left to attach
    // to.
    finalized.watch(old);
    c.open(homeOf(old));
    auto* screen = dynamic_cast<runtime::Scaffold*>(navigatorOf(old).top());
    ASSERT_NE(screen, nullptr);
    auto* deleteButton = findButton(*screen, "Delete");
    ASSERT_TRUE(runUntil([&] { return deleteButton->get_mapped(); }));
    clickPlaced(*deleteButton);
    runtime::Dialog* dialog = runtime::OverlayLayer::of(*screen)->top_dialog();
    ASSERT_NE(dialog, nullptr);

    // Taken right before the confirmation, so that the loads of the old Home are not counted as
    // those of the fresh one.
    const int businesses = requestsTo("/businessdata/overview/types");
    const int jobs = requestsTo("/businessdata/overview/jobs");
    detailServer().setReply({.status = 200, .body = ""});
    clickPlaced(*findButton(*dialog, "Yes"));
    // From here on the old root screen may be gone; only its address is compared.
    ASSERT_TRUE(runUntil([&] { return window_->get_child() != &old; }));

    auto* fresh = dynamic_cast<MainApp*>(window_->get_child());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->initialPage(), c.page);
    Home& home = homeOf(*fresh);
    EXPECT_EQ(home.state().pageIndex(), c.page);
    EXPECT_EQ(navigatorOf(*fresh).depth(), 1u) << "the fresh home is the first screen";
    EXPECT_TRUE(home.get_mapped());
    // Pending events run first, so that a deletion left to the main loop is counted too.
    pump();
    EXPECT_EQ(finalized.count(), 1) << "the old root screen went with every screen on it";
    EXPECT_TRUE(runUntil([&] {
      return requestsTo("/businessdata/overview/types") == businesses + 1 &&
             requestsTo("/businessdata/overview/jobs") == jobs + 1;
    })) << "both overviews load anew";
  }
}

}  // namespace
}  // namespace kivo::test
