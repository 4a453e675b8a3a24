// The Secret Service held while the program draws its first frame: what the
// stores are asked meanwhile waits without loading libsecret, and runs once
// released. On a private bus of the test's own, where no service answers.
#include <dlfcn.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/core/secret_store.h"
#include "runtime/loop/after_first_frame.h"
#include "tests/main_loop.h"

namespace {

using kivo::test::runFor;
using kivo::test::runUntil;

bool libsecretLoaded() {
  void* handle = dlopen("libsecret-1.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr)
    dlclose(handle);
  return handle != nullptr;
}

TEST(SecretServiceHoldTest, HeldCallsWaitUnloadedAndEachCompletesOnceReleased) {
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  ASSERT_FALSE(libsecretLoaded()) << "the program links libsecret itself";

  auto firstFrame = std::make_unique<kivo::runtime::AfterFirstFrame>();
  auto secrets = kivo::makeSecretServiceStore("https://directory.example/kivo-api",
                                              std::chrono::milliseconds(300));
  int lookups = 0;
  int clears = 0;
  int takes = 0;
  std::optional<std::string> looked = "not answered";
  secrets->lookup([&](std::optional<std::string> password) {
    looked = std::move(password);
    ++lookups;
  });
  secrets->clear([&](bool) { ++clears; });
  kivo::takeEarlierSecretServiceItem([&](std::optional<std::string>) { ++takes; },
                                     std::chrono::milliseconds(300));
  runFor(std::chrono::milliseconds(400));
  EXPECT_EQ(lookups + clears + takes, 0);
  EXPECT_FALSE(libsecretLoaded());

  firstFrame->open();
  ASSERT_TRUE(runUntil([&] { return lookups + clears + takes == 3; }, std::chrono::seconds(2)));
  EXPECT_TRUE(libsecretLoaded());
  EXPECT_FALSE(looked);
  // Nothing answers twice, the time limit's end included.
  runFor(std::chrono::milliseconds(400));
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(takes, 1);
  // Stopped, not freed: libsecret keeps the session connection to the end.
  g_test_dbus_stop(bus);
}

}  // namespace
