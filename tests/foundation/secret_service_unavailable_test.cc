// The remembered sign-in when the Secret Service is absent or never answers, on
// a private bus of the test's own. The session bus connection is process-wide,
// so the bus is set up once for all cases.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "app/core/remembered_sign_in.h"
#include "tests/foundation/test_support.h"

namespace fs = std::filesystem;
using kivo::Preferences;
using kivo::RememberedSignIn;
using kivo::RememberedSignInStore;
using kivo::test::readText;
using kivo::test::runUntil;
using kivo::test::writeText;

namespace {

class PrivateBus : public ::testing::Environment {
 public:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }
  // Stopped, and the object left to the end of the process: taking it down
  // would wait for the session connection, which libsecret keeps to the end.
  void TearDown() override { g_test_dbus_stop(bus_); }

 private:
  GTestDBus* bus_ = nullptr;
};

const auto* const kBus = ::testing::AddGlobalTestEnvironment(new PrivateBus);

// Owns the Secret Service's name on the private bus and never answers a call.
class HungSecretService {
 public:
  HungSecretService() {
    g_autoptr(GError) error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        g_getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    EXPECT_NE(connection_, nullptr) << error->message;
    // Drops every incoming call on the connection's own thread: no reply, ever.
    g_dbus_connection_add_filter(
        connection_,
        [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) -> GDBusMessage* {
          if (incoming &&
              g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
            g_object_unref(message);
            return nullptr;
          }
          return message;
        },
        nullptr, nullptr);
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 0u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    EXPECT_NE(reply, nullptr) << error->message;
  }
  ~HungSecretService() {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }

 private:
  GDBusConnection* connection_ = nullptr;
};

struct Unavailable {
  const char* name;
  bool hung;
};

void PrintTo(const Unavailable& unavailable, std::ostream* out) {
  *out << unavailable.name;
}

constexpr const char* kServer = "https://directory.example/kivo-api";

class SecretServiceUnavailableTest : public ::testing::TestWithParam<Unavailable> {
 protected:
  void SetUp() override {
    if (GetParam().hung)
      hung_ = std::make_unique<HungSecretService>();
    writeText(file_, R"({"rememberMe": true, "username": "before", "password": "old"})");
    Preferences::Ptr preferences;
    Preferences::load(file_.string(), [&](const Preferences::Ptr& p) { preferences = p; });
    ASSERT_TRUE(runUntil([&] { return preferences != nullptr; }));
    auto secrets = kivo::makeSecretServiceStore(kServer, std::chrono::milliseconds(300));
    store_ = std::make_unique<RememberedSignInStore>(preferences, secrets, kServer,
                                                     kivo::BuiltInServer{kServer, secrets});
  }

  // Each operation must end well within a few seconds.
  static constexpr auto kBound = std::chrono::seconds(2);

  std::unique_ptr<HungSecretService> hung_;
  kivo::test::TempDir dir_;
  fs::path file_ = dir_.path() / "preferences.json";
  std::unique_ptr<RememberedSignInStore> store_;
};

TEST_P(SecretServiceUnavailableTest, PreferencesAreStillWrittenAndNothingIsLoaded) {
  bool saved = false;
  store_->save("admin", "new-password", true, [&] { saved = true; });
  ASSERT_TRUE(runUntil([&] { return saved; }, kBound));
  // The file is written after the sign-in is remembered in memory.
  ASSERT_TRUE(runUntil([&] { return readText(file_).find("\"admin\"") != std::string::npos; }));
  std::string text = readText(file_);
  EXPECT_NE(text.find("\"rememberMe\": true"), std::string::npos);
  // Neither the new password nor the moved old one lands in the file.
  EXPECT_EQ(text.find("password"), std::string::npos) << text;

  bool loaded = false;
  std::optional<RememberedSignIn> result;
  store_->load([&](std::optional<RememberedSignIn> r) {
    result = std::move(r);
    loaded = true;
  });
  ASSERT_TRUE(runUntil([&] { return loaded; }, kBound));
  EXPECT_FALSE(result);

  bool cleared = false;
  store_->clear([&] { cleared = true; });
  ASSERT_TRUE(runUntil([&] { return cleared; }, kBound));
  ASSERT_TRUE(runUntil([&] { return readText(file_).find("\"admin\"") == std::string::npos; }));
  text = readText(file_);
  EXPECT_NE(text.find("\"rememberMe\": false"), std::string::npos) << text;
  EXPECT_NE(text.find("\"username\": \"\""), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Cases, SecretServiceUnavailableTest,
                         ::testing::Values(Unavailable{"Absent", false}, Unavailable{"Hung", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
