// From the top bar's account button to the administrator's controls, with the
// program's own services throughout: a session on a kivo_server --demo on
// loopback, the preferences store and the home shell.
#include <gtest/gtest.h>

#include <memory>

#include "app/core/preferences.h"
#include "app/core/remembered_sign_in.h"
#include "app/core/session.h"
#include "app/home.h"
#include "app/pages/signin_page.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_style.h"
#include "runtime/toolkit/navigator.h"
#include "runtime/toolkit/overlay_layer.h"
#include "tests/home/ui_test_support.h"
#include "tests/server/server_process.h"
#include "tests/temp_dir.h"
#include "tests/test_session.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using runtime::test::click;
using runtime::test::pump;
using test::runUntil;

class SignInFromHomeTest : public runtime::test::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    installAppStyle(Gdk::Screen::get_default());
  }
};

TEST_F(SignInFromHomeTest, SigningInThroughTheAccountButtonShowsTheAddButtonsAtOnce) {
  server::testing::ServerProcess live({{"--demo"}, {{"KIVO_DEMO_PASSWORD", "demo pass"}}, {}});
  test::TempDir dir;
  Preferences::resetInstance(dir.in("preferences.json"));
  auto secrets = std::make_shared<test::MemorySecretStore>();
  auto session = test::testSession(live.apiAddress(), secrets);

  runtime::OverlayLayer layer;
  runtime::Navigator navigator;
  layer.add(navigator);
  auto& home = static_cast<Home&>(navigator.push(std::make_unique<Home>(
      *session, [] {}, std::nullopt, HomeOperations::of(*session))));
  show(layer, 1280, 720);
  auto& bar = home.businessesOverview().appBar();
  EXPECT_FALSE(home.addButton().get_mapped());

  click(bar.accountButton());
  auto* page = dynamic_cast<SignInPage*>(navigator.top());
  ASSERT_NE(page, nullptr);
  page->userNameField().set_text("admin");
  page->passwordField().set_text("demo pass");
  // Whether the controls were there by the time the screen went.
  std::optional<bool> addButtonWhenClosed;
  navigator.signal_changed().connect([&] {
    if (navigator.top() == &home)
      addButtonWhenClosed = home.addButton().get_visible();
  });
  click(page->signInButton());
  ASSERT_TRUE(runUntil([&] { return addButtonWhenClosed.has_value(); }));
  EXPECT_EQ(addButtonWhenClosed, true);
  pump();
  EXPECT_TRUE(home.addButton().get_mapped());
  EXPECT_TRUE(session->loggedIn.value());
  EXPECT_EQ(bar.accountButton().icon().codepoint(), icons::kAccountCircle);

  // Remembered although the box was off: the next start finds the name, not the flag.
  EXPECT_EQ(secrets->password, "demo pass");
  std::optional<std::string> userName;
  std::optional<bool> rememberMe;
  bool read = false;
  Preferences::getInstance([&](const Preferences::Ptr& preferences) {
    userName = preferences->getString("username");
    rememberMe = preferences->getBool("rememberMe");
    read = true;
  });
  ASSERT_TRUE(runUntil([&] { return read; }));
  EXPECT_EQ(userName, "admin");
  EXPECT_EQ(rememberMe, false);
}

}  // namespace
}  // namespace kivo
