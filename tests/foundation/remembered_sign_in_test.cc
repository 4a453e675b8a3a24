// The remembered sign-in against a real Secret Service: gnome-keyring in the
// private D-Bus session of the headless test run.
#include "app/core/remembered_sign_in.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>

#include "tests/foundation/test_support.h"

namespace fs = std::filesystem;
using kivo::Preferences;
using kivo::RememberedSignIn;
using kivo::RememberedSignInStore;
using kivo::test::readText;
using kivo::test::runUntil;
using kivo::test::writeText;

namespace {

// Written out here rather than taken from the program, so a change of the
// program's item shows as a failure.
const SecretSchema kItemSchema = {
    "kivo_ui",
    SECRET_SCHEMA_NONE,
    {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"server", SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};

constexpr const char* kServer = "https://directory.example/kivo-api";
constexpr const char* kOtherServer = "http://127.0.0.1:8080/kivo-api";
// The address built into the program, in most cases here another one than the
// store's own.
constexpr const char* kBuiltInServer = "https://built-in.example/kivo-api";

// The item of `server`; nullptr: an item without a server, as an earlier version kept.
std::optional<std::string> storedItem(const char* server = kServer) {
  g_autoptr(GError) error = nullptr;
  gchar* secret =
      server != nullptr
          ? secret_password_lookup_sync(&kItemSchema, nullptr, &error, "key", "password", "server",
                                        server, nullptr)
          : secret_password_lookup_sync(&kItemSchema, nullptr, &error, "key", "password", nullptr);
  EXPECT_EQ(error, nullptr) << error->message;
  if (secret == nullptr)
    return std::nullopt;
  std::string value = secret;
  secret_password_free(secret);
  return value;
}

void storeItem(const char* password, const char* server = kServer) {
  g_autoptr(GError) error = nullptr;
  ASSERT_TRUE(server != nullptr ? secret_password_store_sync(
                                      &kItemSchema, SECRET_COLLECTION_DEFAULT, "test", password,
                                      nullptr, &error, "key", "password", "server", server, nullptr)
                                : secret_password_store_sync(
                                      &kItemSchema, SECRET_COLLECTION_DEFAULT, "test", password,
                                      nullptr, &error, "key", "password", nullptr))
      << error->message;
}

class RememberedSignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
      GTEST_SKIP() << "needs a D-Bus session with a Secret Service (scripts/headless.sh)";
    secret_password_clear_sync(&kItemSchema, nullptr, nullptr, "key", "password", nullptr);
  }

  // A store of `server` over a preferences file holding `json` (none when empty).
  RememberedSignInStore storeWith(const std::string& json, const char* server = kServer,
                                  const char* builtIn = kBuiltInServer) {
    if (!json.empty())
      writeText(file_, json);
    Preferences::Ptr preferences;
    Preferences::load(file_.string(), [&](const Preferences::Ptr& p) { preferences = p; });
    EXPECT_TRUE(runUntil([&] { return preferences != nullptr; }));
    return RememberedSignInStore(preferences, kivo::makeSecretServiceStore(server), server,
                                 {builtIn, kivo::makeSecretServiceStore(builtIn), [](auto done) {
                                    kivo::takeEarlierSecretServiceItem(std::move(done));
                                  }});
  }

  std::optional<RememberedSignIn> load(RememberedSignInStore& store) {
    bool done = false;
    std::optional<RememberedSignIn> result;
    store.load([&](std::optional<RememberedSignIn> r) {
      result = std::move(r);
      done = true;
    });
    EXPECT_TRUE(runUntil([&] { return done; }));
    return result;
  }

  void save(RememberedSignInStore& store, const char* user, const char* password, bool remember) {
    bool done = false;
    store.save(user, password, remember, [&] { done = true; });
    EXPECT_TRUE(runUntil([&] { return done; }));
  }

  // The preferences file follows the store's operations: waits until it holds
  // (or no longer holds) `text`.
  bool fileHas(const std::string& text, bool present = true) {
    return runUntil([&] { return (readText(file_).find(text) != std::string::npos) == present; });
  }

  kivo::test::TempDir dir_;
  fs::path file_ = dir_.path() / "preferences.json";
};

TEST_F(RememberedSignInTest, SavedSignInLoadsBackWithThePasswordOnlyInTheSecretService) {
  auto store = storeWith("");
  save(store, "admin", "s3cret pass", true);
  EXPECT_EQ(storedItem(), "s3cret pass");
  EXPECT_EQ(readText(file_).find("s3cret"), std::string::npos);

  auto loaded = load(store);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->userName, "admin");
  EXPECT_EQ(loaded->password, "s3cret pass");

  // A later sign-in replaces the item.
  save(store, "other", "second", true);
  EXPECT_EQ(storedItem(), "second");
}

TEST_F(RememberedSignInTest, MoveStepTakesTheOldPasswordOutOfThePreferences) {
  struct Case {
    const char* name;
    const char* old_password;
    std::optional<std::string> item_after;
  };
  const Case cases[] = {
      {"non-empty old password moves", "from-old-version", "from-old-version"},
      {"empty old password just goes", "", "already-there"},
  };
  for (const auto& c : cases) {
    storeItem("already-there");
    auto store = storeWith(std::string(R"({"rememberMe": true, "username": "admin", "server": ")") +
                           kServer + R"(", "password": ")" + c.old_password + "\"}");
    auto loaded = load(store);
    EXPECT_EQ(storedItem(), c.item_after) << c.name;
    ASSERT_TRUE(loaded) << c.name;
    EXPECT_EQ(loaded->password, *c.item_after) << c.name;
    EXPECT_TRUE(fileHas("\"password\"", false)) << c.name;
  }
}

TEST_F(RememberedSignInTest, NothingIsLoadedUnlessRememberMeIsTrue) {
  const std::string server = std::string(R"(, "server": ")") + kServer + "\"";
  const std::string files[] = {
      R"({"rememberMe": false, "username": "admin")" + server + "}",
      R"({"username": "admin")" + server + "}",
      R"({"rememberMe": "true", "username": "admin")" + server + "}",
      R"({"rememberMe": true, "username": "admin", "server": "https://elsewhere.example/kivo-api"})",
  };
  for (const std::string& json : files) {
    storeItem("pw");
    auto store = storeWith(json);
    EXPECT_FALSE(load(store)) << json;
  }
  // Remembered, but the item is gone.
  secret_password_clear_sync(&kItemSchema, nullptr, nullptr, "key", "password", nullptr);
  auto store = storeWith(std::string(R"({"rememberMe": true, "username": "admin", "server": ")") +
                         kServer + "\"}");
  EXPECT_FALSE(load(store));
}

TEST_F(RememberedSignInTest, ASignInIsRememberedForItsOwnServerOnly) {
  auto store = storeWith("");
  save(store, "admin", "school password", true);

  // The same preferences and keyring, another server: nothing to send it.
  auto other = storeWith("", kOtherServer);
  EXPECT_FALSE(load(other));
  save(other, "demo", "demo password", true);
  EXPECT_EQ(storedItem(kServer), "school password") << "the other server's sign-in replaced it";
  EXPECT_EQ(storedItem(kOtherServer), "demo password");
  auto loaded = load(other);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->password, "demo password");

  // A sign-in remembered before the server was recorded is not sent to a server
  // other than the built-in one.
  secret_password_clear_sync(&kItemSchema, nullptr, nullptr, "key", "password", nullptr);
  for (const char* json : {R"({"rememberMe": true, "username": "admin"})",
                           R"({"rememberMe": true, "username": "admin", "server": null})"}) {
    storeItem("unknown server's", nullptr);
    auto old = storeWith(json);
    EXPECT_FALSE(load(old)) << json;
    EXPECT_EQ(storedItem(kBuiltInServer), "unknown server's") << json;
  }
}

TEST_F(RememberedSignInTest, AnEarlierVersionsSignInBelongsToTheBuiltInServer) {
  // An earlier version recorded no server, and kept the password in the
  // keyring without a server, or, before that, in the preferences.
  struct Earlier {
    const char* name;
    std::string preferences;
    bool keyringItem;
  };
  const std::string remembered = R"({"rememberMe": true, "username": "admin")";
  for (const Earlier& earlier : {
           Earlier{"keyring", remembered + "}", true},
           Earlier{"preferences", remembered + R"(, "password": "from-old-version"})", false},
       }) {
    SCOPED_TRACE(earlier.name);
    auto prepare = [&] {
      secret_password_clear_sync(&kItemSchema, nullptr, nullptr, "key", "password", nullptr);
      if (earlier.keyringItem)
        storeItem("from-old-version", nullptr);
      writeText(file_, earlier.preferences);
    };

    // Run against the built-in server, it signs in as before.
    prepare();
    auto builtIn = storeWith("", kServer, kServer);
    auto loaded = load(builtIn);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->userName, "admin");
    EXPECT_EQ(loaded->password, "from-old-version");
    EXPECT_EQ(storedItem(kServer), "from-old-version");
    EXPECT_TRUE(fileHas("from-old-version", false));

    // Run against another server, the password only moves to the built-in
    // server's item, and is loaded there later.
    prepare();
    auto other = storeWith("", kOtherServer, kServer);
    EXPECT_FALSE(load(other));
    EXPECT_EQ(storedItem(kOtherServer), std::nullopt);
    EXPECT_EQ(storedItem(kServer), "from-old-version");
    EXPECT_TRUE(fileHas(kServer));
    auto later = storeWith("", kServer, kServer);
    loaded = load(later);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->password, "from-old-version");
  }
}

TEST_F(RememberedSignInTest, ASignInIsRememberedWithoutWaitingForTheFile) {
  auto store = storeWith("");
  // Another program holds the preferences' lock and does not let go.
  const int holder = open((file_.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  bool done = false;
  store.save("admin", "pw", true, [&] { done = true; });
  EXPECT_TRUE(runUntil([&] { return done; }, std::chrono::seconds(1)));
  auto loaded = load(store);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->userName, "admin");
  close(holder);
  EXPECT_TRUE(fileHas("\"admin\""));
}

TEST_F(RememberedSignInTest, SignOutForgetsEverything) {
  auto store = storeWith("");
  save(store, "admin", "pw", true);
  bool done = false;
  store.clear([&] { done = true; });
  ASSERT_TRUE(runUntil([&] { return done; }));
  EXPECT_EQ(storedItem(), std::nullopt);
  // The two keys may reach the file in two writes: wait for both.
  ASSERT_TRUE(fileHas("\"rememberMe\": false"));
  ASSERT_TRUE(fileHas("\"admin\"", false));
  auto reloaded = storeWith("");
  Preferences::Ptr preferences;
  Preferences::load(file_.string(), [&](const Preferences::Ptr& p) { preferences = p; });
  ASSERT_TRUE(runUntil([&] { return preferences != nullptr; }));
  EXPECT_EQ(preferences->getBool("rememberMe"), false);
  EXPECT_EQ(preferences->getString("username"), "");
  EXPECT_FALSE(load(reloaded));
}

}  // namespace
