// Administrator accounts on the real kivo_server: what adduser and --demo
// store, and what a sign-in needs.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "tests/server/server_process.h"
#include "tests/temp_dir.h"

namespace kivo::server::testing {
namespace {

using json = nlohmann::ordered_json;
using kivo::test::TempDir;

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
  // The upper limit counts characters and not bytes: 200 times "é" is 400 bytes in UTF-8 and
  // accepted, 201 times "a" is refused. The cases with a blank are also shorter than eight
  // characters, yet the blank has to be reported. The no-break space counts as a blank, and one
  // inside the password is allowed.
  const std::vector<Case> cases = {
      {"long", repeated("\u00e9", 200), nullptr},
      {"inner", "two words", nullptr},
      {"short", "seven77", "shorter than 8 characters"},
      {"toolong", repeated("a", 201), "longer than 200 characters"},
      {"leading", " secret", "begins or ends with a blank"},
      {"trailing", "secret\t", "begins or ends with a blank"},
      {"nbsp", "secret\u00a0", "begins or ends with a blank"},
      {" spaced", "secret", "user name begins or ends with a blank"},
  };
  TempDir data;
  for (const auto& c : cases) {
    // The password goes in on standard input; the newline ends it and is not part of it.
    auto result = runServer({"adduser", c.name, "--data", data.path()}, c.password + "\n");
    if (c.refusal == nullptr) {
      EXPECT_EQ(result.status, 0) << c.name << ": " << result.errors;
    } else {
      EXPECT_NE(result.status, 0) << c.name;
      EXPECT_NE(result.errors.find(c.refusal), std::string::npos)
          << c.name << ": " << result.errors;
    }
  }
  // One server for all the accounts, started when the last has been added, shows that each
  // accepted one can really sign in.
  ServerProcess server({{"--data", data.path()}, {}, {}});
  for (const auto& c : cases) {
    if (c.refusal == nullptr) {
      EXPECT_EQ(signInStatus(server, c.name, c.password), 200u) << c.name;
    }
  }
}

TEST(LiveAccounts, DemoRefusesADirectoryWithAdministrators) {
  TempDir data;
  ASSERT_EQ(runServerCommand({"adduser", "admin", "--data", data.path()}, "s3cret-pw\n"), 0);
  // The constructor throws when the server does not come up, which is how the refusal shows here.
  EXPECT_THROW(
      ServerProcess({{"--data", data.path(), "--demo"}, {{"KIVO_DEMO_PASSWORD", "demo"}}, {}}),
      std::runtime_error);
  ServerProcess server({{"--data", data.path()}, {}, {}});
  EXPECT_EQ(signInStatus(server, "admin", "s3cret-pw"), 200u) << "admin keeps their password";
}

TEST(LiveAccounts, UnknownNamesTakeAsLongAsWrongPasswords) {
  TempDir data;
  ASSERT_EQ(runServerCommand({"adduser", "admin", "--data", data.path()}, "s3cret-pw\n"), 0);
  ServerProcess server({{"--data", data.path()}, {}, {}});
  // Times the whole request. The 401 is checked because a 429 would be answered without the
  // password work and spoil the measure; two failures for each name stay below the five that are
  // free.
  auto seconds = [&](const std::string& name) {
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(signInStatus(server, name, "wrong"), 401u);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  };
  // Taken in turns, the fastest of two each, so that a busy moment of the
  // machine weighs on both alike.
  double known = 1e9;
  // Larger than any real time, so the first measurement replaces it.
  double unknown = 1e9;
  for (int i = 0; i < 2; ++i) {
    known = std::min(known, seconds("admin"));
    unknown = std::min(unknown, seconds("nobody"));
  }
  // Without the same work an unknown name is answered some hundred times
  // sooner; the margin leaves room for a loaded machine.
  EXPECT_GT(unknown, known / 10) << "known " << known << " s, unknown " << unknown << " s";
}

TEST(LiveAccounts, RepeatedFailuresFromOneAddressWait) {
  TempDir data;
  ASSERT_EQ(runServerCommand({"adduser", "admin", "--data", data.path()}, "s3cret-pw\n"), 0);
  ServerProcess server({{"--data", data.path()}, {}, {}});
  // Five failures are answered at once with 401; the attempt after them has to wait, whatever its
  // password.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(signInStatus(server, "admin", "guess" + std::to_string(i)), 401u) << i;
  }
  auto waiting = httpPost(server.apiAddress() + "/signin",
                          json{{"username", "admin"}, {"password", "s3cret-pw"}}.dump());
  EXPECT_EQ(waiting.status, 429u) << "even the right password waits its turn";
  EXPECT_EQ(waiting.body, "Too many failed sign-ins. Please try again in 1 second.");
  // A tenth of a second more than the one second the message asks for.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(signInStatus(server, "admin", "s3cret-pw"), 200u);
}

TEST(LiveAccounts, GuessingOneNameLeavesAColleagueAtTheSameAddressAlone) {
  TempDir data;
  ASSERT_EQ(runServerCommand({"adduser", "admin", "--data", data.path()}, "s3cret-pw\n"), 0);
  ServerProcess server({{"--data", data.path()}, {}, {}});
  // No account is called "teacher": failures are counted for unknown names too, and the sixth
  // attempt gets 429 and not 401.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(signInStatus(server, "teacher", "guess" + std::to_string(i)), 401u) << i;
  }
  EXPECT_EQ(signInStatus(server, "teacher", "guess5"), 429u) << "the guessed name waits";
  EXPECT_EQ(signInStatus(server, "admin", "s3cret-pw"), 200u) << "another name does not";
}

// A stranger on several addresses guesses the administrator's password,
// following Retry-After, until the name waits everywhere it failed.
TEST(LiveAccounts, GuessingANameFromElsewhereLeavesItsAdministratorAlone) {
  ServerProcess server({{"--demo"}, {{"KIVO_DEMO_PASSWORD", "right-password"}}, {}});
  // Cuts the path off the API's address, since the raw connection takes the origin and writes the
  // path into its request itself.
  auto origin = server.apiAddress().substr(0, server.apiAddress().rfind("/kivo-api"));
  auto guess = [&](const std::string& from) {
    std::string body = json{{"username", "admin"}, {"password", "guess"}}.dump();
    RawConnection connection(origin, from);
    // Written by hand, so the length has to be the body's size in bytes and the blank line has to
    // end the headers.
    connection.send("POST /kivo-api/signin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body);
    auto reply = connection.readReply(20'000);
    if (statusOf(reply) == 429u) {
      EXPECT_TRUE(reply.starts_with("HTTP/1.1 429 Too Many Requests\r\n")) << reply;
    }
    return statusOf(reply);
  };
  // Five failures from each of four addresses: the name's free ones.
  int refused = 0;
  for (int stranger = 2; stranger <= 5; ++stranger) {
    for (int i = 0; i < 5; ++i) {
      // Counts the plain refusals: four addresses with five guesses each must give 20, so none of
      // them was made to wait yet.
      refused += guess("127.0.0." + std::to_string(stranger)) == 401u ? 1 : 0;
    }
  }
  ASSERT_EQ(refused, 20);
  EXPECT_EQ(guess("127.0.0.6"), 401u) << "a first failure of its own";
  // An address usually has five free failures for a name. This one waits after a single failure,
  // because the name has already failed twenty times elsewhere.
  EXPECT_EQ(guess("127.0.0.6"), 429u) << "then the name's wait";
  auto started = std::chrono::steady_clock::now();
  // Comes from none of the guessing addresses, so the name's failures there must not hold it up.
  EXPECT_EQ(signInStatus(server, "admin", "right-password"), 200u);
  auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
  std::printf("the administrator's sign-in beside a stranger's guesses: %.0f ms\n", ms.count());
  // A successful sign-in must not wipe out the failures counted against the stranger's address.
  EXPECT_EQ(guess("127.0.0.6"), 429u) << "and still after the administrator's success";
}

TEST(LiveAccounts, SignInsBeyondTheConcurrentChecksAreRefused) {
  ServerProcess server({{"--demo"}, {{"KIVO_DEMO_PASSWORD", "pw"}}, {}});
  // Sized before the threads start, so that each writes its own element without a lock and the
  // vector never moves.
  std::vector<unsigned> statuses(12);
  std::vector<std::thread> clients;
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    clients.emplace_back([&, i] { statuses[i] = signInStatus(server, "admin", "wrong"); });
  }
  for (auto& client : clients) {
    client.join();
  }
  int busy = 0;
  for (auto status : statuses) {
    // Which answer a client gets depends on timing: 401 if its password was checked, 503 if too
    // many checks were running, 429 if enough failures had been counted before it came.
    EXPECT_TRUE(status == 401 || status == 429 || status == 503) << status;
    busy += status == 503 ? 1 : 0;
  }
  EXPECT_GT(busy, 0) << "twelve checks at once are more than the server runs";
}

TEST(LiveAccounts, APasswordChangeEndsTheTokensIssuedBeforeIt) {
  TempDir data;
  ASSERT_EQ(runServerCommand({"adduser", "admin", "--data", data.path()}, "first-password\n"), 0);
  ServerProcess server({{"--data", data.path()}, {}, {}});
  auto signIn = [&](const std::string& password) {
    return httpPost(server.apiAddress() + "/signin",
                    json{{"username", "admin"}, {"password", password}}.dump());
  };
  // An id that matches nothing makes this a harmless probe: it can be repeated with any token and
  // deletes nothing.
  auto deleteStatus = [&](const std::string& token) {
    // Deleting an unknown listing: 404 once signed in, 401 if not.
    return httpPost(server.apiAddress() + "/deletelisting", R"({"id":999})", token).status;
  };
  auto before = signIn("first-password");
  ASSERT_EQ(before.status, 200u);
  ASSERT_EQ(deleteStatus(before.body), 404u);

  // Changed by another process while the server runs.
  ASSERT_EQ(runServerCommand({"adduser", "admin", "--data", data.path()}, "second-password\n"), 0);
  // The server was not restarted, so it has to see the new password in the database and cannot
  // rely on what it knew when it issued the token.
  EXPECT_EQ(deleteStatus(before.body), 401u) << "issued for the old password";
  auto after = signIn("second-password");
  ASSERT_EQ(after.status, 200u);
  EXPECT_EQ(deleteStatus(after.body), 404u);
}

TEST(LiveAccounts, ADataDirectoryOthersMayReadOrChangeIsRefused) {
  struct Case {
    const char* name;
    // Changes the mode or owner once a first server has run, as signing.key does not exist before
    // that.
    std::function<void(const std::string& dir)> spoil;
    const char* refusal;
  };
  const Case cases[] = {
      {"directory open to the group", [](const std::string& dir) { g_chmod(dir.c_str(), 0750); },
       "is open to group or others (mode 0750)"},
      {"key readable by others",
       [](const std::string& dir) { g_chmod((dir + "/signing.key").c_str(), 0604); },
       "is open to group or others (mode 0604)"},
      {"key of another user",
       [](const std::string& dir) {
         // ASSERT is possible here because the lambda returns void; it leaves only the lambda, and
         // the case goes on.
         ASSERT_EQ(chown((dir + "/signing.key").c_str(), 65534, 65534), 0);
       },
       "belongs to user id 65534"},
  };
  for (const auto& c : cases) {
    if (std::string(c.name) == "key of another user" && geteuid() != 0) {
      continue;  // only the superuser can give a file away
    }
    TempDir data;
    ASSERT_EQ(runServerCommand({"adduser", "admin", "--data", data.path()}, "s3cret-pw\n"), 0);
    { ServerProcess first({{"--data", data.path()}, {}, {}}); }  // makes the key
    c.spoil(data.path());
    try {
      // Expected to throw, with the server's own message in what(); a server that does start is
      // reported as a failure.
      ServerProcess refused({{"--data", data.path()}, {}, {}});
      ADD_FAILURE() << c.name << ": the server started";
    } catch (const std::runtime_error& failure) {
      EXPECT_NE(std::string(failure.what()).find(c.refusal), std::string::npos)
          << c.name << ": " << failure.what();
    }
    g_chmod(data.path().c_str(), 0700);
  }
}

}  // namespace
}  // namespace kivo::server::testing
