// The home shell in a real window under Xvfb: layouts, pages, refresh, and the
// automatic sign-in against a real kivo_server on loopback.
#include "app/home.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include "app/core/preferences.h"
#include "app/core/session.h"
#include "app/pages/create_edit_business.h"
#include "app/pages/create_edit_listing.h"
#include "app/pages/signin_page.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_style.h"
#include "app/ui/session_scope.h"
#include "runtime/toolkit/loading_indicator.h"
#include "runtime/toolkit/message_panel.h"
#include "runtime/toolkit/navigator.h"
#include "runtime/toolkit/overlay_layer.h"
#include "tests/home/fake_operations.h"
#include "tests/home/ui_test_support.h"
#include "tests/server/server_process.h"
#include "tests/temp_dir.h"
#include "tests/test_session.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace kivo::test {
namespace {

using runtime::test::click;
using runtime::test::press_key;
using runtime::test::pump;
using test::runUntil;

// Puts a Home into a real window, drives it with clicks, keys and resizes, and compares the
// widgets with the shell's state and the recorded requests. Most tests use fake_, whose requests
// stay pending until the test completes them, so loading, failure and list can be looked at one at
// a time; HomeSignInTest swaps in operations that reach a spawned server. The fake, the scope and
// the Home share one session, so a change made through one is seen by the others. The helpers that
// read the page dereference home_, so a Home must be started first.
class HomeTest : public runtime::test::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    installAppStyle(Gdk::Screen::get_default());
    // The nesting is scope, layer, navigator, page. Tests therefore look for dialogs and messages
    // in layer_ and for opened screens in navigator_.
    layer_.add(navigator_);
    scope_.pack_start(layer_, Gtk::PACK_EXPAND_WIDGET);
  }

  Home& start(std::optional<HomePage> initialPage, HomeOperations operations, int width = 1280) {
    // The cast is unchecked and holds because the page just pushed was built as a Home. home_ does
    // not own it and is valid only while the navigator keeps the page.
    home_ = &static_cast<Home&>(navigator_.push(std::make_unique<Home>(
        *session_, [this] { ++themePresses_; }, initialPage, std::move(operations))));
    show(scope_, width, 720);
    return *home_;
  }
  Home& start(std::optional<HomePage> initialPage = std::nullopt, int width = 1280) {
    return start(initialPage, fake_.operations(), width);
  }
  // The visible page's texts.
  std::vector<std::string> pageTexts() {
    // Reads just the visible child of the pane, so text on the other overview is not found.
    return shownTexts(*home_->contentPane().get_visible_child());
  }
  bool shows(const std::string& text) {
    const auto texts = pageTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // The entries a page's panel shows, over all its sections.
  template <typename Page>
  static int shownEntries(Page& page) {
    // Entries are grouped into sections, so the total is a sum: two sections of 3 and 1 entries
    // count as 4.
    int count = 0;
    for (const auto& section : page.panel().sections())
      count += static_cast<int>(section.entries.size());
    return count;
  }

  // The remembered password stays in memory.
  std::shared_ptr<MemorySecretStore> secrets_ = std::make_shared<MemorySecretStore>();
  // The declaration order matters here. The session takes secrets_, and fake_ and scope_ take the
  // session; on destruction the navigator goes before the layer and scope that contain it.
  std::shared_ptr<Session> session_ = testSession(builtInApiAddress(), secrets_);
  FakeOperations fake_{session_};
  // Where the forms opened from the home find the session.
  SessionScope scope_{session_};
  runtime::OverlayLayer layer_;
  runtime::Navigator navigator_;
  Home* home_ = nullptr;
  int themePresses_ = 0;
};

// Builds up state on both pages first (a filter, a typed search, a chosen page), then resizes back
// and forth and checks that only the layout changes.
TEST_F(HomeTest, TheLayoutSwitchesAtSixHundredAndKeepsEveryState) {
  Home& home = start();
  fake_.businesses[0].request->complete(businessesOf(BusinessType::food, 3));
  fake_.jobs[0].request->complete(jobsOf(JobType::retail, 2));
  home.state()._updateOverviewBusinessesBusinessCallback(std::vector{BusinessType::food});
  fake_.businesses[1].request->complete(businessesOf(BusinessType::food, 2));
  // The two keys go through the window to the focused entry, so the search text "bu" arrives as
  // typing would deliver it.
  home.businessesOverview().appBar().searchBar().entry().grab_focus();
  press_key(*window_, GDK_KEY_b);
  press_key(*window_, GDK_KEY_u);
  click(home.navigationRail().destinations().button(1));
  ASSERT_EQ(home.state().pageIndex(), HomePage::jobs);
  // Handles copied before the resizing. Equality in the loop then shows that the very same
  // requests are still in use, not merely equal data.
  const auto businesses = home.state().refreshBusinessDataOverviewBusinessFuture();
  const auto jobs = home.state().refreshBusinessDataOverviewJobFuture();

  // The window starts at 1280, so these widths cross the limit four times: to narrow, to wide,
  // back to narrow and to wide again. 599 and 600 pin the limit itself, with 600 already wide.
  for (int width : {599, 600, 599, 1280}) {
    SCOPED_TRACE(width);
    resize(width, 720);
    const bool wide = width >= 600;
    EXPECT_EQ(home.widescreen(), wide);
    EXPECT_EQ(home.navigationRail().get_mapped(), wide);
    EXPECT_EQ(home.bottomBar().get_mapped(), !wide);
    EXPECT_EQ(home.jobsOverview().appBar().widescreen(), wide);
    EXPECT_EQ(home.businessesOverview().appBar().widescreen(), wide);
    EXPECT_EQ(home.state().pageIndex(), HomePage::jobs);
    EXPECT_EQ(home.contentPane().get_visible_child(), &home.jobsOverview());
    // Checks the selection in whichever navigation the current width shows; both must follow the
    // state's page.
    EXPECT_EQ(
        (wide ? home.navigationRail().destinations() : home.bottomBar().destinations()).selected(),
        1);
    EXPECT_EQ(home.state().businessTypeFilters(), std::vector{BusinessType::food});
    EXPECT_EQ(home.state().refreshBusinessDataOverviewBusinessFuture(), businesses);
    EXPECT_EQ(home.state().refreshBusinessDataOverviewJobFuture(), jobs);
    // The businesses page is hidden during the loop, yet both its query and the text in its entry
    // must survive each switch.
    EXPECT_EQ(home.businessesOverview().searchQuery(), "bu");
    EXPECT_EQ(home.businessesOverview().appBar().searchBar().entry().get_text(), "bu");
  }
  // Two are the start-up load and the filter choice made above; jobs has had its start-up load
  // alone.
  EXPECT_EQ(fake_.businesses.size(), 2u) << "no layout or page switch starts a request";
  EXPECT_EQ(fake_.jobs.size(), 1u);

  resize(599, 720);
  click(home.bottomBar().destinations().button(0));
  EXPECT_EQ(home.contentPane().get_visible_child(), &home.businessesOverview());
  // Two is the filtered request's result; the start-up request had delivered three.
  EXPECT_EQ(shownEntries(home.businessesOverview()), 2);
  EXPECT_EQ(home.businessesOverview().appBar().searchBar().entry().get_text(), "bu");
}

// The job listings page is not shown at start; it is built once the first
// frame is drawn, without being asked for, and takes the request's result and
// the session as they are by then.
TEST_F(HomeTest, TheJobListingsPageIsBuiltAfterTheFirstFrameWithWhatCameBefore) {
  // Pushed by hand because start() also shows the window, and this test needs to look at the Home
  // before its first frame.
  home_ = &static_cast<Home&>(navigator_.push(std::make_unique<Home>(
      *session_, [] {}, std::nullopt, fake_.operations())));
  EXPECT_EQ(home_->contentPane().get_children().size(), 1u);
  // The result and the signed-in flag both change while the page does not exist yet, so it cannot
  // learn of them from signals and has to read the current values when it is built.
  fake_.jobs[0].request->complete(jobsOf(JobType::retail, 2));
  session_->loggedIn.set(true);
  show(scope_, 599, 720);
  // Runs the main loop until the second child appears. Calling jobsOverview() earlier might hide a
  // page that is not built by itself.
  ASSERT_TRUE(runUntil([this] { return home_->contentPane().get_children().size() == 2; }));

  JobsOverview& jobs = home_->jobsOverview();
  EXPECT_EQ(shownEntries(jobs), 2);
  // The window was shown at 599, so a page built late must also pick up the narrow layout.
  EXPECT_FALSE(jobs.appBar().widescreen());
  click(home_->bottomBar().destinations().button(1));
  EXPECT_EQ(home_->contentPane().get_visible_child(), &jobs);
  EXPECT_TRUE(jobs.addButton().get_mapped()) << "an administrator's add button";
  EXPECT_EQ(fake_.jobs.size(), 1u) << "building the page starts no request";
}

class InitialPageTest : public HomeTest, public ::testing::WithParamInterface<int> {};

TEST_P(InitialPageTest, PageOneShowsTheJobListingsWithTheirDestinationMarked) {
  Home& home = start(HomePage::jobs, GetParam());
  EXPECT_EQ(home.contentPane().get_visible_child(), &home.jobsOverview());
  // Both navigations are checked at both widths, although only one is on screen, so that a later
  // resize shows the right mark.
  EXPECT_EQ(home.navigationRail().destinations().selected(), 1);
  EXPECT_EQ(home.bottomBar().destinations().selected(), 1);
  EXPECT_TRUE(home.jobsOverview().appBar().searchBar().get_mapped());
  EXPECT_EQ(home.jobsOverview().appBar().searchBar().entry().get_placeholder_text(),
            "Search Job Listings");
}

INSTANTIATE_TEST_SUITE_P(Widths, InitialPageTest, ::testing::Values(1280, 599));

TEST_F(HomeTest, RefreshReloadsBothOverviewsWithTheirCurrentFilters) {
  Home& home = start();
  home.state()._updateOverviewBusinessesBusinessCallback(std::vector{BusinessType::shop});
  home.state()._updateOverviewBusinessesJobsCallback(std::vector{JobType::education},
                                                     std::vector{OfferType::apprenticeship});
  // Drops the start-up and filter calls, leaving only the refreshes in the order compared below.
  fake_.order.clear();

  // Three ways to refresh: F5, Ctrl+R and a pull. The pull goes 10 beyond the trigger distance and
  // reloads once released.
  press_key(*window_, GDK_KEY_F5);
  press_key(*window_, GDK_KEY_r, GDK_CONTROL_MASK);
  home.refresh().pull(runtime::PullToRefresh::kPullDistance + 10);
  home.refresh().release();

  // Three refreshes give three pairs, with jobs requested before businesses in each.
  EXPECT_EQ(fake_.order, (std::vector<std::string>{"jobs", "businesses", "jobs", "businesses",
                                                   "jobs", "businesses"}));
  // Index 0 is the start-up load and 1 the filter choice, so the refreshes are 2, 3 and 4. Jobs
  // has the same numbering, which lets one index serve both lists.
  for (std::size_t i = 2; i < fake_.businesses.size(); ++i) {
    EXPECT_EQ(fake_.businesses[i].typeFilters, std::vector{BusinessType::shop});
    EXPECT_EQ(fake_.jobs[i].typeFilters, std::vector{JobType::education});
    EXPECT_EQ(fake_.jobs[i].offerFilters, std::vector{OfferType::apprenticeship});
  }
}

// Walks one page through loading, a server message with Retry, a list, a list kept during a new
// request, and an error without Retry.
TEST_F(HomeTest, APageShowsItsRequestStateAndKeepsItsListWhileANewOneLoads) {
  Home& home = start();
  auto& page = home.businessesOverview();
  EXPECT_NE(dynamic_cast<runtime::LoadingIndicator*>(page.content()), nullptr)
      << "loading at first";

  fake_.businesses[0].request->complete(Message{"Error 500! Please try again later!"});
  // The cast gives null when the content is another widget, and the assertion below stops the test
  // before the panel is used.
  auto* panel = dynamic_cast<runtime::MessagePanel*>(page.content());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->message(), "Error 500! Please try again later!");
  // A second press while the retry runs starts no second request.
  click(panel->retry_button());
  // The same panel is clicked again, so it has to stay in place while the retry is pending. Two
  // requests in total are the start-up load and a single retry.
  click(panel->retry_button());
  ASSERT_EQ(fake_.businesses.size(), 2u);
  fake_.businesses[1].request->complete(businessesOf(BusinessType::food, 4));
  EXPECT_EQ(shownEntries(page), 4);

  // A filter request under way leaves the list on screen.
  home.state()._updateOverviewBusinessesBusinessCallback(std::vector{BusinessType::shop});
  // The shop request is still pending, so the four food entries remain instead of a loading
  // indicator.
  EXPECT_EQ(shownEntries(page), 4);
  // An Error, unlike the Message above, is shown as plain text with a fixed prefix and replaces
  // the list.
  fake_.businesses[2].request->complete(Error{"the reply is not JSON"});
  EXPECT_TRUE(shows("Error when loading data! Error: the reply is not JSON"));
  EXPECT_EQ(dynamic_cast<runtime::MessagePanel*>(page.content()), nullptr) << "no Retry";
}

TEST_F(HomeTest, TheStripCarriesLogoAddButtonWhileSignedInAndTheThemeToggle) {
  Home& home = start();
  EXPECT_FALSE(home.addButton().get_mapped());
  EXPECT_EQ(home.themeButton().icon().codepoint(), icons::kSystemMode);
  EXPECT_EQ(home.themeButton().icon().pixel_size(), 30);
  EXPECT_EQ(home.themeButton().get_tooltip_text(), "Switch theme");
  EXPECT_EQ(home.addButton().get_tooltip_text(), "Add");

  home._updateLoggedIn(true);
  // Lets GTK process the change before the mapped state is read.
  pump();
  EXPECT_TRUE(home.addButton().get_mapped());
  EXPECT_TRUE(session_->loggedIn.value());

  click(home.themeButton());
  EXPECT_EQ(themePresses_, 1);
  // The press callback in this fixture merely counts, so the mode is set by hand. The icon has to
  // follow the session's value, not the click.
  session_->themeMode.set(ThemeMode::dark);
  EXPECT_EQ(home.themeButton().icon().codepoint(), icons::kDarkMode);

  // The narrow layout has neither: the page's own add button and the bar's toggle take over.
  resize(599, 720);
  EXPECT_FALSE(home.addButton().get_mapped());
  EXPECT_FALSE(home.themeButton().get_mapped());
  EXPECT_TRUE(home.businessesOverview().appBar().themeButton().get_mapped());
}

// Ctrl+E exports the page shown; Ctrl+N opens its form, for a signed-in
// administrator only.
TEST_F(HomeTest, ControlEAndControlNActOnThePageShown) {
  Home& home = start();
  // The pages get different sizes, 4 and 3, so the recorded numbers tell which page was exported.
  fake_.businesses[0].request->complete(businessesOf(BusinessType::food, 4));
  fake_.jobs[0].request->complete(jobsOf(JobType::education, 3));
  std::vector<std::size_t> exported;
  const auto record = [&exported](const std::vector<Business>& entries) {
    exported.push_back(entries.size());
  };
  home.businessesOverview().signal_export().connect(record);
  home.jobsOverview().signal_export().connect(record);
  // The loop is run between the page switch and the key press, so the shortcut meets the new page,
  // and again afterwards so that a dialog or form can open.
  const auto pressInPage = [&](HomePage page, guint key) {
    home.state().setPageIndex(page);
    pump();
    press_key(*window_, key, GDK_CONTROL_MASK);
    pump();
  };

  for (HomePage page : {HomePage::businesses, HomePage::jobs}) {
    pressInPage(page, GDK_KEY_e);
    // The export asks for its columns in a dialog, which takes every key.
    ASSERT_NE(layer_.top_dialog(), nullptr);
    // Closed without choosing columns: the export signal is still recorded, and the next shortcut
    // reaches the window again.
    layer_.top_dialog()->close();
    pump();
  }
  EXPECT_EQ(exported, (std::vector<std::size_t>{4, 3}));

  pressInPage(HomePage::businesses, GDK_KEY_n);
  // While signed out, Ctrl+N must leave the Home on top of the navigator.
  EXPECT_EQ(navigator_.top(), &home) << "signed out";
  home._updateLoggedIn(true);
  pressInPage(HomePage::businesses, GDK_KEY_n);
  EXPECT_NE(dynamic_cast<CreateEditBusiness*>(navigator_.top()), nullptr);
  // Returns to the Home, since the next shortcut is meant for it and not for the form.
  navigator_.pop();
  pressInPage(HomePage::jobs, GDK_KEY_n);
  EXPECT_NE(dynamic_cast<CreateEditJobListing*>(navigator_.top()), nullptr);
  navigator_.pop();
}

// Signed out, the account button opens a full page in the navigator and no dialog, and going back
// returns to the same Home.
TEST_F(HomeTest, TheAccountButtonOpensTheSignInScreenWhileSignedOut) {
  Home& home = start(HomePage::jobs);
  click(home.jobsOverview().appBar().accountButton());
  ASSERT_NE(dynamic_cast<SignInPage*>(navigator_.top()), nullptr);
  EXPECT_EQ(layer_.top_dialog(), nullptr);
  navigator_.back();
  EXPECT_EQ(navigator_.top(), &home);
}

// The automatic sign-in and the account controls against a real server.
class HomeSignInTest : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    server_ =
        std::make_unique<server::testing::ServerProcess>(server::testing::ServerProcess::Options{
            .args = {"--demo"}, .env = {{"KIVO_DEMO_PASSWORD", "demo-password"}}, .stdinText = {}});
    // Created after the server because it needs the address. The token is read through a callback,
    // so a sign-in that changes the session's token is picked up without building a new client.
    client_ = std::make_unique<ApiClient>(
        ApiContext{server_->apiAddress(), [this] { return session_->jwt.value(); }});
    // Points the shared preferences at the temporary directory, which keeps the test away from the
    // user's own file.
    Preferences::resetInstance(dir_.in("preferences.json"));
  }

  // The program's own operations, on the test server.
  HomeOperations operations() {
    // Only the three calls that reach the server are replaced. Loading the remembered sign-in
    // stays the session's own operation, so it reads what remember() saved.
    HomeOperations operations = HomeOperations::of(*session_);
    operations.fetchBusinessDataOverviewTypes = [this](const auto& types) {
      return client_->fetchBusinessDataOverviewTypes(types);
    };
    operations.fetchBusinessDataOverviewJobs = [this](const auto& types, const auto& offers) {
      return client_->fetchBusinessDataOverviewJobs(types, offers);
    };
    operations.signInServices.signIn = [this](const std::string& user,
                                              const std::string& password) {
      return client_->signIn(user, password);
    };
    return operations;
  }
  // Saving finishes through a callback, so this waits for it; a Home started earlier might find
  // nothing to sign in with. A failed assertion here ends only this helper, not the calling test.
  void remember(const std::string& password) {
    bool saved = false;
    saveRememberedSignIn(*session_, "admin", password, true, [&] { saved = true; });
    ASSERT_TRUE(runUntil([&] { return saved; }));
  }

  TempDir dir_;
  std::unique_ptr<server::testing::ServerProcess> server_;
  std::unique_ptr<ApiClient> client_;
};

TEST_F(HomeSignInTest, ARememberedSignInShowsTheAddButtonWithoutAnyAction) {
  remember("demo-password");
  Home& home = start(std::nullopt, operations());
  // The sign-in crosses a real connection, so the button is waited for and not checked at once.
  ASSERT_TRUE(runUntil([&] { return home.addButton().get_mapped(); }));
  EXPECT_TRUE(session_->loggedIn.value());
  auto& bar = home.businessesOverview().appBar();
  EXPECT_EQ(bar.accountButton().icon().codepoint(), icons::kAccountCircle);
  // The overviews came from the same server.
  EXPECT_TRUE(runUntil([&] { return shownEntries(home.businessesOverview()) > 0; }));

  // The account dialog names the user from the server's own token.
  click(bar.accountButton());
  ASSERT_TRUE(runUntil([&] { return layer_.top_dialog() != nullptr; }));
  EXPECT_EQ(layer_.top_dialog()->title(), "Hi, admin!");

  // Logout hides the administrator's controls at once and forgets the sign-in.
  click(*findButton(*layer_.top_dialog(), "Logout"));
  // Checked without running the loop, because the flag and the controls must change within the
  // click itself. Removing the stored password may take longer and is waited for below.
  EXPECT_FALSE(session_->loggedIn.value());
  EXPECT_FALSE(home.addButton().get_mapped());
  EXPECT_EQ(bar.accountButton().icon().codepoint(), icons::kLogin);
  EXPECT_TRUE(runUntil([&] { return !secrets_->password.has_value(); }));
}

TEST_F(HomeSignInTest, ARefusedSignInShowsNothing) {
  remember("not-the-password");
  // A refusal shows nothing on screen, so the change of the session's token, which receives the
  // refusal text, is the sign that the reply has come. The flag is declared before the connection,
  // so it outlives it.
  bool refused = false;
  // The session may outlive the test (a sign-in still under way keeps it): the
  // connection must not.
  struct Disconnect {
    sigc::connection connection;
    ~Disconnect() { connection.disconnect(); }
  } watch{session_->jwt.signal_changed().connect([&] { refused = true; })};
  // Started after the signal is connected, so the change cannot be missed.
  Home& home = start(std::nullopt, operations());
  ASSERT_TRUE(runUntil([&] { return refused; }));
  // Gives a dialog or message caused by the reply the chance to appear; without it the checks
  // below could pass too early.
  pump();
  EXPECT_FALSE(session_->loggedIn.value());
  EXPECT_FALSE(home.addButton().get_mapped());
  EXPECT_EQ(layer_.top_dialog(), nullptr);
  EXPECT_EQ(layer_.current_message(), nullptr);
}

}  // namespace
}  // namespace kivo::test
