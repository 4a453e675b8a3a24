// The sign-in screen in a real window (Xvfb), on a navigator over a root screen,
// talking to the loopback server of tests/api.
#include "app/pages/signin_page.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/core/api_logic.h"
#include "app/core/jwt_payload.h"
#include "app/core/preferences.h"
#include "app/core/remembered_sign_in.h"
#include "app/core/session.h"
#include "runtime/toolkit/navigator.h"
#include "runtime/toolkit/overlay_layer.h"
#include "tests/api/test_server.h"
#include "tests/home/ui_test_support.h"
#include "tests/server/server_process.h"
#include "tests/temp_dir.h"
#include "tests/test_session.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using runtime::test::click;
using runtime::test::press_key;
using runtime::test::pump;
using test::runFor;
using test::runUntil;
using test::TempDir;

// The button carries this glyph while the password is readable and kVisibilityOff while it is
// obscured, so the icon shows the present state and not what a click would do.
constexpr char32_t kVisibility = 0xE8F4;
constexpr char32_t kVisibilityOff = 0xE8F5;

// Each test fills a SignInServices from services(), hands it to open() and drives the page with
// clicks and keys. What the page does with its services lands in jwt_, saved_ and loggedIn_, so a
// test can check what happened and also that nothing did. The service lambdas and the page's
// callback capture this, so they must not run after the fixture is gone.
class SignInPageTest : public test::ScreensWindowTest {
 protected:
  // The services of the program with the loopback server (or `address`) in place of
  // the directory, and a record of the token and the store.
  SignInServices services(std::string address, std::chrono::milliseconds timeLimit = 5s) {
    SignInServices s;
    // The address is captured by value because the page calls this long after services() has
    // returned.
    s.signIn = [address](const std::string& username, const std::string& password) {
      return ApiClient(ApiContext{address, {}}).signIn(username, password);
    };
    s.saveRememberedSignIn = [this](const std::string& userName, const std::string& password,
                                    bool rememberMe, std::function<void()> done) {
      // One text per save, so a single comparison covers all three values: user "admin", no
      // password and the box unticked give "admin//off".
      saved_.push_back(userName + "/" + password + "/" + (rememberMe ? "on" : "off"));
      done();
    };
    s.storeToken = [this](const std::string& text) { jwt_ = text; };
    // The last report counts, and no report at all means not signed in. The test for empty has to
    // come first, since back() on an empty vector is undefined.
    s.loggedIn = [this] { return !loggedIn_.empty() && loggedIn_.back(); };
    s.timeLimit = timeLimit;
    return s;
  }

  SignInPage& open(SignInServices s) {
    // Reports are appended and not overwritten, so a page that reported twice would fail a
    // comparison with a single true.
    auto page = std::make_unique<SignInPage>(
        [this](bool loggedIn) { loggedIn_.push_back(loggedIn); }, std::move(s));
    // The navigator takes ownership, so the page is reached through what push() returns. Tests in
    // which the page closes itself wait on navigator_->depth() and leave this reference alone from
    // then on.
    auto& shown = static_cast<SignInPage&>(navigator_->push(std::move(page)));
    pump();
    return shown;
  }

  [[nodiscard]] bool onTop(const SignInPage& page) const { return navigator_->top() == &page; }

  // The request bodies the server saw, as "username/password".
  std::vector<std::string> sent() const {
    std::vector<std::string> bodies;
    for (const auto& request : server_.requests()) {
      // A body that is not JSON, or lacks a key below, throws and so fails the test instead of
      // passing as an empty text. Two empty fields give "/".
      auto body = nlohmann::json::parse(request.body);
      bodies.push_back(body.at("username").get<std::string>() + "/" +
                       body.at("password").get<std::string>());
    }
    return bodies;
  }

  // The text replaces what the field held, and the focus stays there, so a press_key() that
  // follows goes to this field.
  void typeInto(runtime::TextField& field, const std::string& text) {
    field.entry().grab_focus();
    field.set_text(text);
    pump();
  }

  test::TestServer server_;
  // Empty means that no token text was ever stored, which differs from a stored "": the failure
  // cases below tell the two apart.
  std::optional<std::string> jwt_;
  std::vector<std::string> saved_;
  std::vector<bool> loggedIn_;
};

TEST_F(SignInPageTest, OpensEmptyWithTheCardCentredInItsArea) {
  auto& page = open(services(server_.apiAddress()));
  EXPECT_EQ(page.title(), "Admin Sign In");
  EXPECT_TRUE(page.back_button().get_visible());
  EXPECT_EQ(page.userNameField().text(), "");
  EXPECT_EQ(page.passwordField().text(), "");
  EXPECT_TRUE(page.passwordField().obscured());
  EXPECT_EQ(page.showHideButton().icon().codepoint(), kVisibilityOff);
  EXPECT_FALSE(page.rememberMeBox().get_active());
  EXPECT_FALSE(page.errorLabel().get_visible());
  EXPECT_FALSE(page.progressRing().get_visible());
  // Made for typing: the focus starts in the user name field, with Back before it.
  EXPECT_TRUE(page.userNameField().entry().has_focus());
  press_key(*window_, GDK_KEY_Tab, GDK_SHIFT_MASK);
  EXPECT_TRUE(page.back_button().has_focus());

  // The area is 500 wide as long as the window has room and shrinks with a narrower one: 1280
  // still gives 500, while 490 gives 490. The height stays 450 in all three.
  struct Case {
    int windowWidth;
    int areaWidth;
  };
  // The card's allocation is its area: its margin lies inside.
  for (const Case c : {Case{800, 500}, Case{1280, 500}, Case{490, 490}}) {
    resize(c.windowWidth, 600);
    auto card = runtime::test::window_rect(page.card());
    EXPECT_EQ(card.get_width(), c.areaWidth) << c.windowWidth;
    EXPECT_EQ(card.get_height(), 450) << c.windowWidth;
    // For a window of 800 the card starts at 150, and 150 + 250 is the middle, 400. One pixel
    // either way is allowed.
    EXPECT_NEAR(card.get_x() + card.get_width() / 2, c.windowWidth / 2, 1) << c.windowWidth;
  }
}

TEST_F(SignInPageTest, EmptyFieldsAreSentAsEmptyTextsAndTheRefusalIsShown) {
  server_.setReply({401, "Invalid username or password", "text/plain; charset=utf-8"});
  auto& page = open(services(server_.apiAddress()));
  click(page.signInButton());
  ASSERT_TRUE(runUntil([&] { return !page.signingIn(); }));
  EXPECT_EQ(sent(), std::vector<std::string>{"/"});
  // A refusal goes to the token store too, as "Error: " and the server's text, while the label
  // shows a fixed wording of its own.
  EXPECT_EQ(jwt_, "Error: Invalid username or password");
  pump();
  EXPECT_TRUE(page.errorLabel().get_visible());
  EXPECT_EQ(page.errorLabel().get_text(), "Invalid Username/Password");
  EXPECT_FALSE(page.progressRing().get_visible());
  EXPECT_TRUE(onTop(page));
  EXPECT_TRUE(saved_.empty());
  // A refusal makes no report at all; it is not reported as false.
  EXPECT_TRUE(loggedIn_.empty());
}

TEST_F(SignInPageTest, BothValuesAreSentTrimmedByEitherTrigger) {
  server_.setReply({401, "no", "text/plain"});
  auto& page = open(services(server_.apiAddress()));
  typeInto(page.userNameField(), "  ad min \t");
  // The text begins with a no-break space, two bytes in UTF-8, that must go as one character
  // together with the plain spaces. The space inside "pass word" has to stay.
  typeInto(page.passwordField(), "\xC2\xA0 pass word  ");
  click(page.signInButton());
  // Both conditions are needed: the request is counted before its answer has reached the page, and
  // signingIn() alone does not show that anything was sent.
  ASSERT_TRUE(runUntil([&] { return server_.requests().size() == 1 && !page.signingIn(); }));
  // Enter in the password field takes the submitted text again.
  typeInto(page.passwordField(), " other ");
  press_key(*window_, GDK_KEY_Return);
  ASSERT_TRUE(runUntil([&] { return server_.requests().size() == 2 && !page.signingIn(); }));
  EXPECT_EQ(sent(), (std::vector<std::string>{"ad min/pass word", "ad min/other"}));
  // The fields keep what was typed.
  EXPECT_EQ(page.userNameField().text(), "  ad min \t");
}

TEST_F(SignInPageTest, TheErrorTextLivesUntilTheButtonsAttemptEndsButNotPastEnter) {
  server_.setReply({401, "no", "text/plain"});
  auto& page = open(services(server_.apiAddress()));
  click(page.signInButton());
  ASSERT_TRUE(runUntil([&] { return page.errorText().has_value(); }));

  // Each refusal from now on is held until the checks of the running attempt are done.
  server_.setReply({.status = 401,
                    .body = "no",
                    .contentType = "text/plain",
                    .delivery = test::ScriptedReply::Delivery::held});
  click(page.signInButton());
  // The held answer makes this check reliable: the attempt cannot end between the click and the
  // lines that look at the ring and the old error.
  EXPECT_TRUE(page.signingIn());
  EXPECT_TRUE(page.progressRing().get_visible());
  EXPECT_TRUE(page.errorLabel().get_visible())
      << "the old error stays while the button's attempt runs";
  ASSERT_TRUE(server_.releaseOnceHeld());
  ASSERT_TRUE(runUntil([&] { return !page.signingIn(); }));
  EXPECT_TRUE(page.errorLabel().get_visible());

  // Enter clears it in the same step that shows the ring: no frame between them.
  page.passwordField().entry().activate();
  // activate() runs the handler before it returns, so these three checks see the page before a
  // frame could be drawn. The check after pump() shows that drawing does not bring the error back.
  EXPECT_FALSE(page.errorLabel().get_visible());
  EXPECT_TRUE(page.progressRing().get_visible());
  EXPECT_FALSE(page.errorText().has_value());
  pump();
  EXPECT_FALSE(page.errorLabel().get_visible());
  ASSERT_TRUE(server_.releaseOnceHeld());
  ASSERT_TRUE(runUntil([&] { return !page.signingIn(); }));
  EXPECT_TRUE(page.errorLabel().get_visible());
  // The first refusal, the button's second attempt and the one by Enter.
  EXPECT_EQ(server_.requests().size(), 3u);
}

TEST_F(SignInPageTest, EnterInTheUserNameFieldStartsNothing) {
  auto& page = open(services(server_.apiAddress()));
  typeInto(page.userNameField(), "admin");
  press_key(*window_, GDK_KEY_Return);
  // That nothing happens cannot be waited for, so a wrongly started attempt gets 200 ms to show
  // itself or reach the server.
  runFor(200ms);
  pump();
  EXPECT_FALSE(page.signingIn());
  EXPECT_FALSE(page.progressRing().get_visible());
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(SignInPageTest, TimeLimitShowsTheBarAndTheLateAnswerChangesNothing) {
  // The answer takes 800 ms and the page's limit is 200 ms, so the limit ends the attempt well
  // before the answer comes.
  server_.setReply({200, "late.token.sig", "text/plain", 800ms});
  auto& page = open(services(server_.apiAddress(), 200ms));
  const auto started = std::chrono::steady_clock::now();
  click(page.signInButton());
  ASSERT_TRUE(runUntil([&] { return !page.signingIn(); }));
  // 700 ms lies between the limit and the answer, so staying below it proves that the attempt was
  // ended by the limit.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 700ms);
  pump();
  auto* bar = layer_->current_message();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->text(), "Could not Sign in (timeout)!");
  EXPECT_EQ(bar->get_allocated_width(), 300);
  EXPECT_FALSE(page.progressRing().get_visible());

  // Checked any earlier, the lines below would hold simply because the answer was still on its
  // way. The extra 200 ms let the page receive it.
  ASSERT_TRUE(runUntil([&] { return server_.lateRepliesSent() == 1; }));
  runFor(200ms);
  pump();
  EXPECT_TRUE(onTop(page));
  EXPECT_EQ(jwt_, std::nullopt);
  EXPECT_TRUE(saved_.empty());
  EXPECT_TRUE(loggedIn_.empty());
  EXPECT_FALSE(page.errorLabel().get_visible());
}

// Failures that are no refusal: the ring stops and a bar says what went wrong, not
// the red text that blames the credentials. Each case in a window of its own, so that
// its bar is the one shown, for the usual four seconds: one window's bars queue, and a
// bar cut short to make way for the next case's could go before it was looked at.
struct FailureCase {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits or
  // underscores, as GoogleTest demands.
  const char* name;
  bool serverListens;
  std::string barText;
  // What the token store must hold afterwards: nullopt when it was never called, "" when it was
  // given an empty text.
  std::optional<std::string> jwt;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside FailureCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

class SignInFailureTest : public SignInPageTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SignInFailureTest, NoAnswerOrNoTokenClearsTheRingAndSaysWhy) {
  const FailureCase& c = GetParam();
  server_.setReply({200, "", "text/plain"});
  // Made in both cases and kept to the end of the test, because a temporary inside the conditional
  // below would be gone before the click.
  test::DeadAddress dead;
  auto& page = open(services(c.serverListens ? server_.apiAddress() : dead.apiAddress()));
  click(page.signInButton());
  ASSERT_TRUE(runUntil([&] { return !page.signingIn(); }));
  pump();
  auto* bar = layer_->current_message();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->text(), c.barText);
  EXPECT_EQ(bar->get_allocated_width(), 300);
  EXPECT_FALSE(page.progressRing().get_visible());
  EXPECT_FALSE(page.errorLabel().get_visible());
  EXPECT_TRUE(onTop(page));
  EXPECT_EQ(jwt_, c.jwt);
  EXPECT_TRUE(saved_.empty());
  EXPECT_TRUE(loggedIn_.empty());
}

// Without a server nothing reaches the token store. An empty 200 does store its empty text, yet it
// counts as no sign-in and gets a message of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignInFailureTest,
    ::testing::Values(FailureCase{"NoAnswerAtAll", false, std::string(kWriteSocketMessage),
                                  std::nullopt},
                      FailureCase{"AnEmpty200", true, "Could not Sign in (invalid answer)!", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignInPageTest, SuccessIsRememberedThenReportedThenTheScreenCloses) {
  TempDir dir;
  // With a store that answers later, a page that reported without waiting for the save would find
  // no password there at the report.
  auto secrets = std::make_shared<test::MemorySecretStore>(test::MemorySecretStore::Answers::later);
  auto session = test::testSession(builtInApiAddress(), secrets);
  for (bool remember : {true, false}) {
    SCOPED_TRACE(remember);
    Preferences::resetInstance((dir.path() / "preferences.json").string());
    server_.setReply({200, "a.b.c", "text/plain"});
    auto s = services(server_.apiAddress());
    // The program's own saving replaces the recording one, so the secret store and the preferences
    // are what gets checked here, and saved_ stays unused.
    s.saveRememberedSignIn = programSignInServices(*session).saveRememberedSignIn;
    // What the store held when the home screen was told.
    std::optional<std::string> storedAtReport;
    // Declared before the page because its callback writes to them by reference. If the
    // preferences were not delivered during the report, this would stay empty and the comparison
    // below would fail.
    std::optional<bool> rememberAtReport;
    auto page = std::make_unique<SignInPage>(
        [&](bool loggedIn) {
          loggedIn_.push_back(loggedIn);
          // Read inside the report, since the order is under test: after the screen has closed, a
          // save that came too late would look the same.
          storedAtReport = secrets->password;
          Preferences::getInstance([&](const Preferences::Ptr& preferences) {
            rememberAtReport = preferences->getBool("rememberMe");
          });
        },
        s);
    auto& shown = static_cast<SignInPage&>(navigator_->push(std::move(page)));
    pump();
    typeInto(shown.userNameField(), "admin");
    typeInto(shown.passwordField(), "s3cret");
    if (remember)
      click(shown.rememberMeBox());
    // Drops the first round's true, which would otherwise make the second round end with two
    // reports.
    loggedIn_.clear();
    click(shown.signInButton());
    ASSERT_TRUE(runUntil([&] { return navigator_->depth() == 1; }));
    EXPECT_EQ(loggedIn_, std::vector<bool>{true});
    EXPECT_EQ(jwt_, "a.b.c");
    // The password is in the store in both rounds; only the rememberMe preference follows the box.
    EXPECT_EQ(storedAtReport, "s3cret");
    EXPECT_EQ(rememberAtReport, remember);
    // Otherwise the second round could pass on the password left by the first.
    secrets->password.reset();
  }
}

TEST_F(SignInPageTest, ASuccessAfterLeavingStillSignsInWithoutNavigating) {
  server_.setReply({200, "a.b.c", "text/plain", 300ms});
  auto& page = open(services(server_.apiAddress()));
  typeInto(page.userNameField(), "admin");
  click(page.signInButton());
  // Back is clicked while the answer is still 300 ms away. From here on the page is not asked
  // anything, and the end shows in loggedIn_ instead.
  click(page.back_button());
  ASSERT_EQ(navigator_->depth(), 1u);
  // Something else on top by the time the answer comes must stay there.
  auto& other = navigator_->push(std::make_unique<runtime::Screen>());
  ASSERT_TRUE(runUntil([&] { return !loggedIn_.empty(); }));
  runFor(100ms);
  pump();
  EXPECT_EQ(loggedIn_, std::vector<bool>{true});
  EXPECT_EQ(jwt_, "a.b.c");
  // No password was typed, hence nothing between the two slashes.
  EXPECT_EQ(saved_, std::vector<std::string>{"admin//off"});
  EXPECT_EQ(navigator_->top(), &other);
  EXPECT_EQ(layer_->current_message(), nullptr);
}

TEST_F(SignInPageTest, OfSeveralAttemptsTheOneEndingLastDecides) {
  auto& page = open(services(server_.apiAddress()));
  // The attempt started first gets the slower answer: a success after 400 ms against a refusal
  // after 50 ms, so the two end in the reverse of their order of starting.
  server_.setReply({200, "a.b.c", "text/plain", 400ms});
  click(page.signInButton());
  server_.setReply({401, "no", "text/plain", 50ms});
  EXPECT_TRUE(page.signInButton().get_sensitive());
  click(page.signInButton());
  ASSERT_TRUE(runUntil([&] { return page.errorText().has_value(); }));
  // The refusal ends signingIn() although the first attempt is still unanswered, so false does not
  // mean that no attempt is left.
  EXPECT_FALSE(page.signingIn());
  EXPECT_TRUE(onTop(page));
  ASSERT_TRUE(runUntil([&] { return navigator_->depth() == 1; }));
  EXPECT_EQ(loggedIn_, std::vector<bool>{true});
  EXPECT_EQ(jwt_, "a.b.c");
}

TEST_F(SignInPageTest, ShowHideAndRememberMeToggleOnlyThemselves) {
  auto& page = open(services(server_.apiAddress()));
  typeInto(page.passwordField(), " pw ");
  click(page.showHideButton());
  EXPECT_FALSE(page.passwordField().obscured());
  EXPECT_EQ(page.showHideButton().icon().codepoint(), kVisibility);
  EXPECT_FALSE(page.rememberMe());
  click(page.showHideButton());
  EXPECT_TRUE(page.passwordField().obscured());
  EXPECT_EQ(page.showHideButton().icon().codepoint(), kVisibilityOff);

  // The box and its text both toggle it, and the pointer says so over them.
  GdkWindow* row = gtk_button_get_event_window(GTK_BUTTON(page.rememberMeBox().gobj()));
  // The pointer's shape belongs to the button's event window, which GTK makes only when the widget
  // is realized.
  ASSERT_NE(row, nullptr);
  ASSERT_NE(gdk_window_get_cursor(row), nullptr);
  EXPECT_EQ(gdk_cursor_get_cursor_type(gdk_window_get_cursor(row)), GDK_HAND2);
  auto* text = page.rememberMeBox().get_child();
  ASSERT_NE(text, nullptr);
  click(*text);
  EXPECT_TRUE(page.rememberMe());
  // 8 pixels from the left edge is on the box itself. The click on the text switched it on, so
  // this one switches it off again.
  runtime::test::click_at(page.rememberMeBox(), 8, page.rememberMeBox().get_allocated_height() / 2);
  EXPECT_FALSE(page.rememberMe());
  EXPECT_TRUE(page.hidePassword());
  // password() gives the trimmed value, while the field keeps its spaces.
  EXPECT_EQ(page.password(), "pw");
  EXPECT_EQ(page.passwordField().text(), " pw ");
  runFor(100ms);
  pump();
  EXPECT_FALSE(page.signingIn());
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(SignInPageTest, AgainstTheReferenceServerARefusalThenTheDemoAdministrator) {
  // The password has a space inside, so a trim that removed more than the ends would be refused by
  // this server.
  server::testing::ServerProcess live({{"--demo"}, {{"KIVO_DEMO_PASSWORD", "demo pass"}}, {}});
  auto& page = open(services(live.apiAddress()));
  typeInto(page.userNameField(), "admin");
  typeInto(page.passwordField(), "wrong");
  press_key(*window_, GDK_KEY_Return);
  ASSERT_TRUE(runUntil([&] { return !page.signingIn(); }));
  EXPECT_EQ(page.errorText(), "Invalid Username/Password");
  EXPECT_TRUE(onTop(page));

  // Spaces around both are typed by mistake and must not reach the server.
  typeInto(page.userNameField(), " admin ");
  typeInto(page.passwordField(), " demo pass ");
  click(page.signInButton());
  ASSERT_TRUE(runUntil([&] { return navigator_->depth() == 1; }));
  EXPECT_EQ(loggedIn_, std::vector<bool>{true});
  ASSERT_TRUE(jwt_);
  // Unlike the scripted "a.b.c", this token comes from a real server and can be decoded to the
  // user it was made for.
  EXPECT_EQ(usernameFromJwt(*jwt_), "admin");
  EXPECT_EQ(saved_, std::vector<std::string>{"admin/demo pass/off"});
}

}  // namespace
}  // namespace kivo
