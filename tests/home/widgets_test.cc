// The overviews' top bar and search field, in a real window under Xvfb.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include <filesystem>

#include "app/core/preferences.h"
#include "app/core/remembered_sign_in.h"
#include "app/core/session.h"
#include "app/pages/overview_top_bar.h"
#include "app/ui/about_dialog.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_style.h"
#include "app/ui/shortcuts_window.h"
#include "runtime/services/service_registry.h"
#include "runtime/toolkit/overlay_layer.h"
#include "runtime/toolkit/sectioned_list.h"
#include "tests/home/ui_test_support.h"
#include "tests/test_session.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace kivo::test {
namespace {

using runtime::test::click;
using runtime::test::press_key;
using runtime::test::pump;
using runtime::test::window_rect;
using test::runUntil;

// The top bar as an overview holds it: on top of a sectioned list of 60 rows,
// under the window's overlay layer.
class TopBarTest : public runtime::test::WindowTest {
 protected:
  // The bar is not built here: makeBar does that, so a test can first put the session into the
  // state it needs.
  void SetUp() override {
    WindowTest::SetUp();
    installAppStyle(Gdk::Screen::get_default());
    list_.set_item_builder([] { return Gtk::make_managed<Gtk::Label>("an entry"); },
                           [](Gtk::Widget&, runtime::ItemPosition) {});
    list_.set_rows(kRowHeight);
    // Sixty rows of 50 make 3000 of content, far more than the 720-high window, so the offsets of
    // 300 and 400 used below can be reached.
    list_.set_sections({kRows});
    layer_.add(list_);
  }
  void TearDown() override {
    // The connection goes first because its handler dereferences bar_, then the list lets go of
    // the bar before it is destroyed. Tests that never call makeBar pass through here too:
    // disconnecting an empty connection and resetting a null pointer do nothing.
    scrolled_.disconnect();
    list_.set_top_widget(nullptr);
    bar_.reset();
    WindowTest::TearDown();
    // The registry is reached through one shared instance, so a launcher provided by one test
    // would otherwise still be there in the next.
    runtime::ServiceRegistry::instance().clear();
  }

  // Builds the bar, ties it to the list and shows the window. The layout is set before
  // pinnedHeight() is read, so that the list gets the height that goes with it. The width only
  // sizes the window: the caller has to pass a layout that suits it.
  MainSliverAppBar& makeBar(bool widescreen, int width) {
    bar_ = std::make_unique<MainSliverAppBar>(
        *session_, filter_,
        MainSliverAppBar::Parameters{
            .searchCallback = [this](const Glib::ustring& text) { searches_.push_back(text); },
            .themeCallback = [this] { ++themePresses_; },
            .exportCallback = [this] { ++exports_; },
            .updateLoggedIn =
                [this](bool value) {
                  // Records the request and then carries it out on the session, so a test can
                  // check both the call and the bar's reaction to it.
                  loggedInCalls_.push_back(value);
                  session_->loggedIn.set(value);
                },
            .searchHintText = "Search Businesses"});
    bar_->setWidescreen(widescreen);
    list_.set_top_widget(bar_.get());
    list_.set_pinned_height(bar_->pinnedHeight());
    // As the scroll view the bar was first tested in did: the bar follows the offset.
    scrolled_ = list_.signal_scroll_offset_changed().connect(
        [this](double offset) { bar_->set_scroll_offset(offset); });
    show(layer_, width, 720);
    return *bar_;
  }

  void scrollTo(double offset) {
    list_.set_scroll_offset(offset);
    pump();
  }
  int topOf(Gtk::Widget& widget) { return window_rect(widget).get_y(); }
  // Sends one key press per byte, so the text must be plain ASCII. The field that should receive
  // it needs the focus beforehand.
  void type(const char* text) {
    for (const char* c = text; *c != '\0'; ++c)
      press_key(*window_, gdk_unicode_to_keyval(static_cast<guint32>(*c)));
  }
  // Waits for the layer to report the dialog, as it need not be there when the click returns. The
  // reference is borrowed, and the tests stop using it once they press a button that closes the
  // dialog.
  runtime::Dialog& openDialog(Gtk::Button& button) {
    click(button);
    EXPECT_TRUE(runUntil([this] { return layer_.top_dialog() != nullptr; }));
    return *layer_.top_dialog();
  }

  static constexpr double kRowHeight = 50;
  static constexpr int kRows = 60;

  // The remembered password stays in memory.
  std::shared_ptr<MemorySecretStore> secrets_ = std::make_shared<MemorySecretStore>();
  std::shared_ptr<Session> session_ = testSession(builtInApiAddress(), secrets_);
  runtime::OverlayLayer layer_;
  runtime::SectionedList list_;
  // Handed to the bar by reference and declared before bar_, so it is still alive when the bar is
  // destroyed.
  runtime::IconButton filter_{icons::kFilterList, "Filter"};
  std::unique_ptr<MainSliverAppBar> bar_;
  sigc::connection scrolled_;
  std::vector<Glib::ustring> searches_;
  std::vector<bool> loggedInCalls_;
  int themePresses_ = 0;
  int exports_ = 0;
};

TEST_F(TopBarTest, NarrowLayoutHasTitleAndToggleAboveTheSearchStripThatStaysWhenScrolled) {
  auto& bar = makeBar(false, 599);
  // Of the 120 the search strip takes 70, which leaves 50 for the title row.
  EXPECT_EQ(bar.get_allocated_height(), 120);
  EXPECT_TRUE(bar.title().get_mapped());
  EXPECT_EQ(bar.title().get_text(), "Velmora");
  EXPECT_TRUE(bar.themeButton().get_mapped());
  EXPECT_TRUE(holds(bar.strip(), bar.searchBar()));
  EXPECT_EQ(bar.searchBar().get_allocated_height(), BusinessSearchBar::kHeight);
  // 10 around the field in its 70-high strip.
  EXPECT_EQ(topOf(bar.searchBar()) - topOf(bar.strip()), 10);

  // The bar can shrink by 120 - 70 = 50, so an offset of 400 is well past the point where only the
  // strip is left.
  scrollTo(400);
  EXPECT_EQ(bar.get_allocated_height(), 70);
  EXPECT_EQ(topOf(bar.searchBar()), 10);
  // The title row with its buttons has slid out of the bar.
  EXPECT_LE(topOf(bar.accountButton()) + bar.accountButton().get_allocated_height(), 0);
  // Out of sight, out of the Tab order.
  EXPECT_FALSE(bar.accountButton().get_mapped());

  scrollTo(0);
  EXPECT_EQ(bar.get_allocated_height(), 120);
  EXPECT_GE(topOf(bar.accountButton()), 0);
  EXPECT_TRUE(bar.accountButton().get_mapped());
}

TEST_F(TopBarTest, WideLayoutIsOneRowWithTheSearchFieldAndNoThemeToggle) {
  auto& bar = makeBar(true, 1280);
  EXPECT_EQ(bar.get_allocated_height(), 70);
  EXPECT_TRUE(holds(bar.title_row(), bar.searchBar()));
  EXPECT_FALSE(bar.themeButton().get_mapped());
  EXPECT_FALSE(bar.title().get_mapped());
  EXPECT_EQ(bar.searchBar().get_allocated_width(), BusinessSearchBar::kWidth);
  // Centred in the title row.
  const int middle = topOf(bar.searchBar());
  EXPECT_EQ(middle, 10);
  const int left = window_rect(bar.searchBar()).get_x();
  // The middle of a 1280-wide window is 640; the tolerance of 1 allows for rounding to whole
  // pixels.
  EXPECT_NEAR(left + BusinessSearchBar::kWidth / 2, 640, 1);
  scrollTo(300);
  // This layout has no row to fold away, so scrolling changes neither the height nor the buttons,
  // unlike in the narrow layout.
  EXPECT_EQ(bar.get_allocated_height(), 70);
  for (auto* button : {&bar.exportButton(), &bar.aboutButton(), &bar.accountButton()})
    EXPECT_TRUE(button->get_mapped());
}

TEST_F(TopBarTest, MovingBetweenLayoutsKeepsTheTypedText) {
  auto& bar = makeBar(true, 1280);
  bar.searchBar().entry().grab_focus();
  type("ab");
  bar.setWidescreen(false);
  pump();
  EXPECT_EQ(bar.searchBar().entry().get_text(), "ab");
  EXPECT_TRUE(bar.searchBar().clearButton().get_mapped());
  // Moving the field to its other place must not count as a change of text, so there is still one
  // search per typed letter.
  EXPECT_EQ(searches_, (std::vector<Glib::ustring>{"a", "ab"}));
}

TEST_F(TopBarTest, ControlsFollowTheSessionAndCallTheirCallbacks) {
  auto& bar = makeBar(false, 599);
  EXPECT_EQ(bar.themeButton().icon().codepoint(), icons::kSystemMode);
  EXPECT_EQ(bar.accountButton().icon().codepoint(), icons::kLogin);
  EXPECT_EQ(bar.accountButton().get_tooltip_text(), "Sign in");

  // The theme callback here only counts, so a press leaves the session's mode alone; the icon
  // changes below come from setting the session directly.
  click(bar.themeButton());
  click(bar.exportButton());
  EXPECT_EQ(themePresses_, 1);
  EXPECT_EQ(exports_, 1);

  // Set after the bar was built, so the icon can only be right if the bar follows the session.
  session_->themeMode.set(ThemeMode::dark);
  EXPECT_EQ(bar.themeButton().icon().codepoint(), icons::kDarkMode);
  session_->themeMode.set(ThemeMode::light);
  EXPECT_EQ(bar.themeButton().icon().codepoint(), icons::kLightMode);
  session_->loggedIn.set(true);
  EXPECT_EQ(bar.accountButton().icon().codepoint(), icons::kAccountCircle);
  EXPECT_EQ(bar.accountButton().get_tooltip_text(), "Account");
}

TEST_F(TopBarTest, IconOnlyButtonsHaveNamesAndTooltipsAndTakeTheKeyboardFocus) {
  session_->loggedIn.set(true);
  auto& bar = makeBar(false, 599);
  bar.searchBar().entry().grab_focus();
  // The clear button is mapped only while the field has text, and the loop below expects all six
  // buttons to be mapped.
  type("x");
  const std::vector<std::pair<Gtk::Button*, const char*>> buttons{
      {&bar.themeButton(), "Switch theme"},
      {&bar.exportButton(), "Export"},
      {&bar.aboutButton(), "About"},
      {&bar.accountButton(), "Account"},
      {&bar.searchBar().clearButton(), "Clear search"},
      {&filter_, "Filter"}};
  for (auto [button, name] : buttons) {
    SCOPED_TRACE(name);
    EXPECT_EQ(button->get_tooltip_text(), name);
    EXPECT_EQ(button->get_accessible()->get_name(), name);
    EXPECT_TRUE(button->get_can_focus());
    EXPECT_TRUE(button->get_mapped());
  }
}

TEST_F(TopBarTest, AboutDialogShowsItsAddressesAndOpensThem) {
  auto launcher = std::make_shared<RecordingUrlLauncher>();
  runtime::ServiceRegistry::instance().provide<runtime::UrlLauncher>(launcher);
  auto& bar = makeBar(true, 1280);

  auto& dialog = openDialog(bar.aboutButton());
  EXPECT_EQ(dialog.title(), "About");
  const auto texts = shownTexts(dialog);
  for (const char* text :
       {"Git Repo:", kRepositoryAddress, "Please direct any questions to", kContactEmail, "OK"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;

  click(*findButton(dialog, std::string("Git Repo: ") + kRepositoryAddress));
  click(*findButton(dialog, std::string("Please direct any questions to ") + kContactEmail));
  // The launcher keeps the order of the presses, and the e-mail address must reach it as a mailto:
  // URI.
  EXPECT_EQ(launcher->uris,
            (std::vector<std::string>{kRepositoryAddress, std::string("mailto:") + kContactEmail}));
  click(*findButton(dialog, "OK"));
  EXPECT_TRUE(runUntil([this] { return layer_.top_dialog() == nullptr; }));
}

// One token and the greeting it should give. The name field becomes part of the test's name, where
// GoogleTest takes only letters, digits and underscores.
struct AccountCase {
  const char* name;
  std::optional<std::string> jwt;
  const char* title;
  const char* text;
};

class AccountDialogTest : public TopBarTest, public ::testing::WithParamInterface<AccountCase> {};

TEST_P(AccountDialogTest, NamesTheUserFromTheTokenAtEachPress) {
  const AccountCase& c = GetParam();
  session_->loggedIn.set(true);
  session_->jwt.set(c.jwt);
  auto& bar = makeBar(true, 1280);

  auto& dialog = openDialog(bar.accountButton());
  EXPECT_EQ(dialog.title(), c.title);
  const auto texts = shownTexts(dialog);
  EXPECT_NE(std::find(texts.begin(), texts.end(), c.text), texts.end());
  // Cancel has to leave the user signed in: the dialog closes without a call to updateLoggedIn.
  click(*findButton(dialog, "Cancel"));
  EXPECT_TRUE(runUntil([this] { return layer_.top_dialog() == nullptr; }));
  EXPECT_TRUE(session_->loggedIn.value());
  EXPECT_TRUE(loggedInCalls_.empty());
}

// Only the first payload has a username. The others, a payload without one, a string that is no
// token and no token at all, must fall back to the plain greeting rather than fail.
INSTANTIATE_TEST_SUITE_P(
    Tokens, AccountDialogTest,
    ::testing::Values(
        AccountCase{"Named", tokenWithPayload(R"({"username":"maria","iat":1})"), "Hi, maria!",
                    "You are logged in as an admin with username maria."},
        AccountCase{"NoUsername", tokenWithPayload(R"({"sub":"7"})"), "Hi!",
                    "You are logged in as an admin."},
        AccountCase{"NotAToken", std::string("Error: Invalid credentials"), "Hi!",
                    "You are logged in as an admin."},
        AccountCase{"NoToken", std::nullopt, "Hi!", "You are logged in as an admin."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TopBarTest, LogoutForgetsTheRememberedSignInAndSignsOut) {
  const std::filesystem::path dir = g_dir_make_tmp("kivo-home-XXXXXX", nullptr);
  Preferences::resetInstance((dir / "preferences.json").string());
  const auto& secrets = secrets_;
  secrets->password = "pw";
  bool saved = false;
  saveRememberedSignIn(*session_, "admin", "pw", true, [&] { saved = true; });
  // Saving reports back through a callback; pressing Logout before it has finished could let the
  // save land after the removal.
  ASSERT_TRUE(runUntil([&] { return saved; }));
  session_->loggedIn.set(true);
  session_->jwt.set(tokenWithPayload(R"({"username":"admin"})"));
  auto& bar = makeBar(false, 599);

  auto& dialog = openDialog(bar.accountButton());
  click(*findButton(dialog, "Logout"));

  EXPECT_EQ(loggedInCalls_, std::vector<bool>{false});
  EXPECT_EQ(bar.accountButton().icon().codepoint(), icons::kLogin);
  EXPECT_TRUE(runUntil([this] { return layer_.top_dialog() == nullptr; }));
  // Starts out filled, so that an empty value at the end can only have come from the callback.
  std::optional<RememberedSignIn> remembered{RememberedSignIn{}};
  bool loaded = false;
  loadRememberedSignIn(*session_, [&](std::optional<RememberedSignIn> r) {
    remembered = std::move(r);
    loaded = true;
  });
  ASSERT_TRUE(runUntil([&] { return loaded; }));
  EXPECT_FALSE(remembered.has_value());
  // Asked of the store itself, since a load that finds nothing does not prove that the password is
  // gone.
  EXPECT_FALSE(secrets->password.has_value());
  // Writes are made one after another: once this one is done, the logout's
  // are too, and nothing is left writing into the folder.
  bool flushed = false;
  Preferences::getInstance([&](const Preferences::Ptr& preferences) {
    preferences->remove("flush", [&] { flushed = true; });
  });
  ASSERT_TRUE(runUntil([&] { return flushed; }));
  std::filesystem::remove_all(dir);
}

// Holds the search field on its own, without a session or a list. The other_ button sits above it
// so that the focus has somewhere else to be.
class SearchBarTest : public runtime::test::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    installAppStyle(Gdk::Screen::get_default());
    bar_ = std::make_unique<BusinessSearchBar>(
        "Search Job Listings", filter_,
        [this](const Glib::ustring& text) { calls_.push_back(text); });
    column_.pack_start(other_, Gtk::PACK_SHRINK);
    column_.pack_start(*bar_, Gtk::PACK_SHRINK);
    show(column_, 600, 200);
  }
  void TearDown() override {
    bar_.reset();
    WindowTest::TearDown();
  }

  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button other_{"elsewhere"};
  runtime::IconButton filter_{icons::kFilterList, "Filter"};
  std::unique_ptr<BusinessSearchBar> bar_;
  std::vector<Glib::ustring> calls_;
};

TEST_F(SearchBarTest, CallsBackOnEveryTypedChangeAndOnceWithEmptyTextOnClear) {
  EXPECT_EQ(bar_->entry().get_placeholder_text(), "Search Job Listings");
  EXPECT_FALSE(bar_->clearButton().get_mapped());
  EXPECT_TRUE(filter_.get_mapped());
  EXPECT_TRUE(calls_.empty()) << "nothing at creation";

  bar_->entry().grab_focus();
  press_key(*window_, GDK_KEY_a);
  press_key(*window_, GDK_KEY_b);
  // Each call carries the whole text so far, not the letter just typed.
  EXPECT_EQ(calls_, (std::vector<Glib::ustring>{"a", "ab"}));
  EXPECT_TRUE(bar_->clearButton().get_mapped());
  EXPECT_TRUE(filter_.get_mapped());

  // Emptied so that the next comparison counts only the calls made by the clear button.
  calls_.clear();
  click(bar_->clearButton());
  EXPECT_EQ(calls_, (std::vector<Glib::ustring>{""}));
  EXPECT_EQ(bar_->entry().get_text(), "");
  EXPECT_FALSE(bar_->clearButton().get_mapped());
  EXPECT_TRUE(filter_.get_mapped());

  // Nothing is trimmed or changed on the way.
  press_key(*window_, GDK_KEY_space);
  // The field is not focused again after the click, so this also shows that clearing leaves the
  // keyboard in it.
  EXPECT_EQ(calls_.back(), " ");
}

TEST_F(SearchBarTest, ControlFFocusesTheField) {
  // Puts the focus elsewhere first, or the check below would prove nothing.
  other_.grab_focus();
  press_key(*window_, GDK_KEY_f, GDK_CONTROL_MASK);
  EXPECT_TRUE(bar_->entry().has_focus());
  EXPECT_TRUE(calls_.empty());
}

TEST_F(SearchBarTest, IsFiftyHighAndNarrowerWhereItsPlaceIsNarrower) {
  EXPECT_EQ(bar_->get_allocated_height(), BusinessSearchBar::kHeight);
  EXPECT_EQ(bar_->get_allocated_width(), BusinessSearchBar::kWidth);
  resize(360, 200);
  EXPECT_LE(bar_->get_allocated_width(), 360);
  EXPECT_TRUE(filter_.get_mapped());
}

// Ctrl+? lists every shortcut in a GtkShortcutsWindow; Ctrl+Q closes the window.
TEST_F(TopBarTest, ControlQuestionListsTheShortcutsAndControlQCloses) {
  // This test needs no bar, only a widget to hang the shortcuts on. It is declared before
  // shortcuts and so outlives it.
  Gtk::Box owner;
  show(owner);
  GlobalShortcuts shortcuts(owner);
  press_key(*window_, GDK_KEY_question, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  Gtk::Window* listing = shortcuts.shortcutsWindow();
  ASSERT_NE(listing, nullptr);
  EXPECT_EQ(listing->get_transient_for(), window_.get());
  // The window also keeps copies of the lines for its search: the section holds the list.
  const auto sections = findAll(
      *listing, [](Gtk::Widget& widget) { return GTK_IS_SHORTCUTS_SECTION(widget.gobj()); });
  ASSERT_EQ(sections.size(), 1u);
  std::vector<std::string> shown;
  for (Gtk::Widget* widget : findAll(*sections.front(), [](Gtk::Widget& widget) {
         return GTK_IS_SHORTCUTS_SHORTCUT(widget.gobj());
       })) {
    g_autofree gchar* title = nullptr;
    g_autofree gchar* accelerator = nullptr;
    g_object_get(widget->gobj(), "title", &title, "accelerator", &accelerator, nullptr);
    shown.push_back(std::string(title) + " = " + accelerator);
  }
  std::vector<std::string> expected;
  for (const ShortcutLine& line : shortcutLines()) {
    expected.push_back(std::string(line.title) + " = " + line.accelerators);
    // Every name is one GTK knows, or the window shows an empty key.
    gchar** names = g_strsplit(line.accelerators, " ", -1);
    // One line may list several accelerators separated by spaces. gtk_accelerator_parse sets the
    // key to 0 for a name it cannot read.
    for (gchar** name = names; *name != nullptr; ++name) {
      guint key = 0;
      GdkModifierType modifiers{};
      gtk_accelerator_parse(*name, &key, &modifiers);
      EXPECT_NE(key, 0u) << *name;
    }
    g_strfreev(names);
  }
  // Compares order and number too, so a shortcut missing, doubled or moved in the window fails
  // here.
  EXPECT_EQ(shown, expected);
  listing->close();
  // The listing pointer must not be used from here on: once the window has closed,
  // shortcutsWindow() gives null.
  pump();
  EXPECT_EQ(shortcuts.shortcutsWindow(), nullptr);

  bool closing = false;
  window_->signal_delete_event().connect([&closing](GdkEventAny*) {
    closing = true;
    return true;  // the fixture's window stays for its teardown
  });
  press_key(*window_, GDK_KEY_q, GDK_CONTROL_MASK);
  EXPECT_TRUE(closing);
}

}  // namespace
}  // namespace kivo::test
