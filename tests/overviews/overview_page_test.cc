// The two overview pages in a real window, fed requests that the test
// completes: what the body shows for each state of the request, Retry, the
// search, the filter dialog's effect on the server filters and on the filter
// button, the floating add button, and what the export is handed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/session.h"
#include "app/pages/businesses_overview.h"
#include "app/pages/jobs_overview.h"
#include "app/ui/app_style.h"
#include "runtime/toolkit/after_next_frame.h"
#include "runtime/toolkit/overlay_layer.h"
#include "tests/home/ui_test_support.h"
#include "tests/test_session.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace kivo::test {
namespace {

using runtime::test::pump;

// The request is completed before the caller gets it, so a page handed one finds the result at
// once and the test needn't wait.
template <typename T>
Request<T> completed(ApiResult<T> result) {
  auto request = std::make_shared<ApiRequest<T>>();
  request->complete(std::move(result));
  return request;
}

// Plain data lets T be deduced. A Message or Error says nothing about T, so those calls spell it
// out, as in completed<BusinessesByType>(Message{...}), and land in the overload above.
template <typename T>
Request<T> completed(T data) {
  return completed<T>(ApiResult<T>(std::move(data)));
}

// Flattens the panel's sections in their order. An entry without a name becomes an empty string,
// so it still takes up a place in the comparison.
template <typename Page>
std::vector<std::string> shownNames(Page& page) {
  std::vector<std::string> names;
  for (const auto& section : page.panel().sections())
    for (const Business* entry : section.entries)
      names.push_back(entry->name.value_or(""));
  return names;
}

std::vector<std::string> namesOf(const std::vector<Business>& entries) {
  std::vector<std::string> names;
  for (const Business& entry : entries)
    names.push_back(entry.name.value_or(""));
  return names;
}

// Keeps the groups in the order given, which stands for the server's order. Ids run on across
// groups: one name under other and three under food get 1, then 2 to 4.
BusinessesByType businesses(std::vector<std::pair<BusinessType, std::vector<std::string>>> names) {
  BusinessesByType groups;
  std::int64_t id = 0;
  for (auto& [type, list] : names) {
    groups.emplace_back(type, std::vector<Business>{});
    for (const std::string& name : list)
      groups.back().second.push_back(Business{.id = ++id, .name = name, .type = type});
  }
  return groups;
}

// One reload the page asked for. An absent filter list and an empty one are different answers
// here, and the tests tell them apart. The test holds done and decides when, if ever, to call it.
struct BusinessesCall {
  std::optional<std::vector<BusinessType>> typeFilters;
  std::function<void()> done;
};

struct JobsCall {
  std::optional<std::vector<JobType>> typeFilters;
  std::optional<std::vector<OfferType>> offerFilters;
  std::function<void()> done;
};

class OverviewPageTest : public runtime::test::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    installAppStyle(Gdk::Screen::get_default());
  }

  BusinessesOverview& businessesPage(Request<BusinessesByType> request, int width = 1280) {
    businessesPage_ = std::make_unique<BusinessesOverview>(
        *session_, std::move(request),
        [this](auto typeFilters, auto done) {
          businessesCalls_.push_back({std::move(typeFilters), std::move(done)});
        },
        [] {}, [](bool) {});
    place(*businessesPage_, width);
    return *businessesPage_;
  }

  // Signed in, 500 wide (the add button shows), with 60 businesses to scroll.
  BusinessesOverview& scrollableNarrowPage() {
    session_->loggedIn.set(true);
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i)
      names.push_back("Business " + std::to_string(i));
    return businessesPage(completed(businesses({{BusinessType::food, names}})), 500);
  }

  JobsOverview& jobsPage(Request<JobsByType> request, int width = 1280) {
    jobsPage_ = std::make_unique<JobsOverview>(
        *session_, std::move(request),
        [this](auto typeFilters, auto offerFilters, auto done) {
          jobsCalls_.push_back({std::move(typeFilters), std::move(offerFilters), std::move(done)});
        },
        [] {}, [](bool) {});
    place(*jobsPage_, width);
    return *jobsPage_;
  }

  // Widths from 600 up count as widescreen, so 599 is the widest narrow window. The first page
  // brings up the window with the layer in it; later pages find the layer already parented and
  // need only be shown and resized.
  template <typename Page>
  void place(Page& page, int width) {
    page.setWidescreen(width >= 600);
    if (layer_.get_child())
      layer_.remove();
    layer_.add(page);
    if (layer_.get_parent()) {
      page.show();
      resize(width, 720);
    } else {
      show(layer_, width, 720);
    }
  }

  // Runs the main loop after the click so that the dialog is up before it is read. Tests call this
  // again after each Apply, Cancel or Reset rather than keep the old dialog.
  runtime::Dialog& openFilterDialog(FilterIconButton& button) {
    button.clicked();
    pump();
    EXPECT_NE(layer_.top_dialog(), nullptr);
    return *layer_.top_dialog();
  }

  std::shared_ptr<Session> session_ = testSession();
  runtime::OverlayLayer layer_;
  std::unique_ptr<BusinessesOverview> businessesPage_;
  std::unique_ptr<JobsOverview> jobsPage_;
  std::vector<BusinessesCall> businessesCalls_;
  std::vector<JobsCall> jobsCalls_;
};

TEST_F(OverviewPageTest, TheBodyFollowsTheRequestAndRetryIsGuardedUntilHandedOver) {
  auto& page = businessesPage(std::make_shared<ApiRequest<BusinessesByType>>());
  EXPECT_NE(dynamic_cast<runtime::LoadingIndicator*>(page.content()), nullptr);
  EXPECT_TRUE(page.content()->get_mapped());

  page.setOverviewRequest(
      completed<BusinessesByType>(Message{"Error 503! Please try again later!"}));
  auto* panel = dynamic_cast<runtime::MessagePanel*>(page.content());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->message(), "Error 503! Please try again later!");
  EXPECT_TRUE(panel->retry_button().get_mapped());
  EXPECT_TRUE(page.appBar().searchBar().get_mapped()) << "the top bar stays";

  // The calls are cleared after setFilters, so the counts below cover presses of Retry alone.
  page.setFilters({BusinessType::shop});
  businessesCalls_.clear();
  panel->retry_button().clicked();
  panel->retry_button().clicked();
  ASSERT_EQ(businessesCalls_.size(), 1u) << "a second press while the retry runs";
  EXPECT_EQ(businessesCalls_[0].typeFilters, std::vector{BusinessType::shop});
  // Calling done is enough to release the guard: no new request is set here, so the same panel
  // stays in place and its next press makes the second call.
  businessesCalls_[0].done();
  panel->retry_button().clicked();
  EXPECT_EQ(businessesCalls_.size(), 2u) << "released once the result was handed over";

  // A Message appears word for word in a panel with Retry, while an Error becomes a plain label
  // with a fixed prefix before its text.
  page.setOverviewRequest(completed<BusinessesByType>(Error{"the reply is not JSON"}));
  auto* error = dynamic_cast<Gtk::Label*>(page.content());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->get_text(), "Error when loading data! Error: the reply is not JSON");

  page.setOverviewRequest(completed(businesses({{BusinessType::food, {"Oak Diner"}}})));
  EXPECT_EQ(page.content(), &page.panel());
  EXPECT_EQ(shownNames(page), std::vector<std::string>{"Oak Diner"});
  // A list on screen stays while a new request is under way.
  page.setOverviewRequest(std::make_shared<ApiRequest<BusinessesByType>>());
  EXPECT_EQ(shownNames(page), std::vector<std::string>{"Oak Diner"});
}

TEST_F(OverviewPageTest, TheSearchNarrowsTheListAndSaysWhenNothingIsLeft) {
  auto& page = businessesPage(completed(
      businesses({{BusinessType::other, {"Oak Diner"}},
                  {BusinessType::food, {"A & W Restaurant", "Pine Bakery", "Bakery Oak"}}})));
  struct Case {
    const char* text;
    std::vector<std::string> shown;
  };
  // Case, blanks and digits don't have to match: "a&w 2" still finds "A & W Restaurant", and "12 "
  // leaves all four. Within a group the server's order stays, so Pine Bakery comes before Bakery
  // Oak.
  const Case cases[] = {
      {"a&w 2", {"A & W Restaurant"}},
      {"OAK", {"Bakery Oak", "Oak Diner"}},  // food comes first, whatever the server's order
      {"12 ", {"A & W Restaurant", "Pine Bakery", "Bakery Oak", "Oak Diner"}},
      {"zebra", {}},
  };
  Gtk::Entry& field = page.appBar().searchBar().entry();
  // All cases run on one page, each replacing the text before it. The one without matches must
  // stay last, because the checks after the loop look at the empty result.
  for (const Case& c : cases) {
    field.set_text(c.text);
    pump();
    EXPECT_EQ(shownNames(page), c.shown) << c.text;
  }
  EXPECT_TRUE(page.panel().noResults().get_mapped());
  EXPECT_TRUE(page.filterButton().get_mapped()) << "the filter button stays reachable";
}

TEST_F(OverviewPageTest, TheBusinessFilterDialogAppliesResetsAndCancels) {
  auto& page = businessesPage(completed(businesses({{BusinessType::food, {"Oak Diner"}}})));
  EXPECT_FALSE(page.filterButton().highlighted());

  runtime::Dialog* dialog = &openFilterDialog(page.filterButton());
  findChip(*dialog, "Shops")->clicked();
  findChip(*dialog, "Food Related")->clicked();
  findButton(*dialog, "Apply")->clicked();
  ASSERT_EQ(businessesCalls_.size(), 1u);
  // The expected order is that of the clicks, Shops before Food Related.
  EXPECT_EQ(businessesCalls_[0].typeFilters, (std::vector{BusinessType::shop, BusinessType::food}));
  EXPECT_TRUE(page.filterButton().highlighted());

  dialog = &openFilterDialog(page.filterButton());
  EXPECT_TRUE(findChip(*dialog, "Shops")->get_active()) << "opens with the applied filters";
  // Clicking an active chip switches it off. Cancel must drop that change, so no request goes out
  // and both filters remain selected.
  findChip(*dialog, "Shops")->clicked();
  findButton(*dialog, "Cancel")->clicked();
  EXPECT_EQ(businessesCalls_.size(), 1u);
  EXPECT_EQ(page.selectedBusinessTypes(), (std::vector{BusinessType::shop, BusinessType::food}));

  dialog = &openFilterDialog(page.filterButton());
  findButton(*dialog, "Reset")->clicked();
  ASSERT_EQ(businessesCalls_.size(), 2u);
  // Reset hands over an empty list, not an absent one; an absent list would fail this comparison.
  EXPECT_EQ(businessesCalls_[1].typeFilters, std::vector<BusinessType>{});
  EXPECT_FALSE(page.filterButton().highlighted());
  EXPECT_EQ(layer_.top_dialog(), nullptr);
}

// The page starts with a failed request, so this also shows that the filter dialog works without a
// list, and it leaves the Retry button in place for the last step.
TEST_F(OverviewPageTest, OnlyJobTypeFiltersColourTheButtonAndRetryKeepsTheShellsFilters) {
  auto& page = jobsPage(completed<JobsByType>(Message{"Error 500! Please try again later!"}));

  runtime::Dialog* dialog = &openFilterDialog(page.filterButton());
  EXPECT_NE(findChip(*dialog, "Retail"), nullptr);
  findChip(*dialog, "Apprenticeship")->clicked();
  findButton(*dialog, "Apply")->clicked();
  ASSERT_EQ(jobsCalls_.size(), 1u);
  EXPECT_EQ(jobsCalls_[0].typeFilters, std::vector<JobType>{});
  EXPECT_EQ(jobsCalls_[0].offerFilters, std::vector{OfferType::apprenticeship});
  EXPECT_FALSE(page.filterButton().highlighted()) << "offer types leave its colour";

  // Apprenticeship is still chosen when the dialog reopens, so this Apply carries both kinds, and
  // the next dialog needs a click on each chip to clear them.
  dialog = &openFilterDialog(page.filterButton());
  findChip(*dialog, "Education")->clicked();
  findButton(*dialog, "Apply")->clicked();
  EXPECT_TRUE(page.filterButton().highlighted());

  // Apply with nothing chosen clears both kinds, as Reset does.
  dialog = &openFilterDialog(page.filterButton());
  findChip(*dialog, "Education")->clicked();
  findChip(*dialog, "Apprenticeship")->clicked();
  findButton(*dialog, "Apply")->clicked();
  ASSERT_EQ(jobsCalls_.size(), 3u);
  EXPECT_EQ(jobsCalls_[2].typeFilters, std::vector<JobType>{});
  EXPECT_EQ(jobsCalls_[2].offerFilters, std::vector<OfferType>{});
  EXPECT_FALSE(page.filterButton().highlighted());

  // Retry leaves both lists absent, unlike the empty lists that clearing sends. None of the three
  // earlier done callbacks has run, so an unfinished filter request doesn't hold Retry back.
  dynamic_cast<runtime::MessagePanel*>(page.content())->retry_button().clicked();
  ASSERT_EQ(jobsCalls_.size(), 4u);
  EXPECT_FALSE(jobsCalls_[3].typeFilters.has_value());
  EXPECT_FALSE(jobsCalls_[3].offerFilters.has_value());
}

TEST_F(OverviewPageTest, TheAddButtonShowsInNarrowWindowsWhileSignedIn) {
  struct Case {
    int width;
    bool signedIn;
    bool shown;
  };
  for (const Case c : {Case{600, true, false}, Case{599, true, true}, Case{599, false, false}}) {
    session_->loggedIn.set(c.signedIn);
    auto& page = businessesPage(completed(businesses({{BusinessType::food, {"Oak"}}})), c.width);
    pump();
    EXPECT_EQ(page.addButton().get_mapped(), c.shown) << c.width << " " << c.signedIn;
    EXPECT_EQ(page.addButton().text().get_text(), "Add Business");
  }
  session_->loggedIn.set(true);
  auto& jobs = jobsPage(completed<JobsByType>(JobsByType{}), 599);
  EXPECT_TRUE(jobs.addButton().get_mapped());
  EXPECT_EQ(jobs.addButton().text().get_text(), "Add Job Listing");
  int presses = 0;
  jobs.signal_add().connect([&] { ++presses; });
  jobs.addButton().clicked();
  EXPECT_EQ(presses, 1) << "the form is asked for";
}

TEST_F(OverviewPageTest, TheAddLabelHidesWhileScrollingDownAndReturnsWhileScrollingUp) {
  auto& page = scrollableNarrowPage();
  auto& button = page.addButton();
  ASSERT_TRUE(button.get_mapped());
  button.set_animation_duration(std::chrono::milliseconds(0));
  struct Step {
    double offset;
    bool labelShown;
  };
  // 10 pixels or less change nothing; more set the label by the direction.
  for (const Step step : {Step{10, true}, Step{20.5, false}, Step{15, false}, Step{25, false},
                          Step{14.5, true}, Step{200, false}}) {
    page.panel().set_scroll_offset(step.offset);
    EXPECT_EQ(button.label_shown(), step.labelShown) << step.offset;
  }
}

TEST_F(OverviewPageTest, AStepAfterASearchThatLeftTheOffsetHidesTheAddLabel) {
  auto& page = scrollableNarrowPage();
  auto& button = page.addButton();
  button.set_animation_duration(std::chrono::milliseconds(0));
  // Typing at the top of the list: the new content leaves the offset at 0.
  page.setSearch("Business");
  runtime::AfterNextFrame laidOut;
  bool painted = false;
  laidOut.schedule(page, [&] { painted = true; });
  ASSERT_TRUE(runUntil([&] { return painted; }));
  page.panel().set_scroll_offset(400);
  EXPECT_FALSE(button.label_shown()) << "the user's first step counts";
}

TEST_F(OverviewPageTest, ExportHandsOverWhatTheSearchLeavesInTheServersOrder) {
  // The handler receives a reference, so it keeps copies of the names, one list per export.
  std::vector<std::vector<std::string>> exported;
  auto& page = businessesPage(std::make_shared<ApiRequest<BusinessesByType>>());
  page.signal_export().connect(
      [&](const std::vector<Business>& entries) { exported.push_back(namesOf(entries)); });
  page.appBar().exportButton().clicked();
  EXPECT_TRUE(exported.empty()) << "nothing before any groups arrived";

  // The other group is given first and must stay first in the export, although the page itself
  // shows food first. Searching for "oak" drops Pine Hall and Bakery.
  page.setOverviewRequest(completed(businesses({{BusinessType::other, {"Oak Works", "Pine Hall"}},
                                                {BusinessType::food, {"Oak Diner", "Bakery"}}})));
  page.setSearch("oak");
  page.appBar().exportButton().clicked();
  ASSERT_EQ(exported.size(), 1u);
  EXPECT_EQ(exported[0], (std::vector<std::string>{"Oak Works", "Oak Diner"}));
}

}  // namespace
}  // namespace kivo::test
