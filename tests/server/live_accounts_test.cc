// Administrator accounts on the real kivo_server: what adduser and --demo
// store, and what a sign-in needs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/server/server_process.h"

namespace kivo::server::testing {
namespace {

using json = nlohmann::ordered_json;

unsigned signInStatus(const ServerProcess& server, const std::string& name,
                      const std::string& password) {
  return httpPost(server.apiAddress() + "/signin",
                  json{{"username", name}, {"password", password}}.dump())
      .status;
}

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

TEST(LiveAccounts, AddUserStoresOnlyAccountsThatCanSignIn) {
  struct Case {
    std::string name;
    std::string password;
    const char* refusal;  // a piece of the message; nullptr when accepted
  };
  const std::vector<Case> cases = {
      {"long", repeated("\u00e9", 200), nullptr},
      {"inner", "two words", nullptr},
      {"toolong", repeated("a", 201), "longer than 200 characters"},
      {"leading", " secret", "begins or ends with a blank"},
      {"trailing", "secret\t", "begins or ends with a blank"},
      {"nbsp", "secret\u00a0", "begins or ends with a blank"},
      {" spaced", "secret", "user name begins or ends with a blank"},
  };
  TempDir data;
  for (const auto& c : cases) {
    auto result = runServer({"adduser", c.name, "--data", data.path()}, c.password + "\n");
    if (c.refusal == nullptr) {
      EXPECT_EQ(result.status, 0) << c.name << ": " << result.errors;
    } else {
      EXPECT_NE(result.status, 0) << c.name;
      EXPECT_NE(result.errors.find(c.refusal), std::string::npos)
          << c.name << ": " << result.errors;
    }
  }
  ServerProcess server({{"--data", data.path()}, {}, {}});
  for (const auto& c : cases) {
    if (c.refusal == nullptr) {
      EXPECT_EQ(signInStatus(server, c.name, c.password), 200u) << c.name;
    }
  }
}

TEST(LiveAccounts, DemoRefusesADirectoryWithAdministrators) {
  TempDir data;
  ASSERT_EQ(runServerCommand({"adduser", "admin", "--data", data.path()}, "s3cret\n"), 0);
  EXPECT_THROW(
      ServerProcess({{"--data", data.path(), "--demo"}, {{"KIVO_DEMO_PASSWORD", "demo"}}, {}}),
      std::runtime_error);
  ServerProcess server({{"--data", data.path()}, {}, {}});
  EXPECT_EQ(signInStatus(server, "admin", "s3cret"), 200u) << "admin keeps their password";
}

}  // namespace
}  // namespace kivo::server::testing
