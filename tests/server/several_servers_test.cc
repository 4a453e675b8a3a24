// Several kivo_server instances on one PostgreSQL database, as a district
// runs them: one token for all, no stale read through any of them, and
// HAProxy in front while one of them is killed. Bounded: every load has a
// fixed count of requests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/server/business_body.h"
#include "tests/server/server_process.h"
#include "tests/support/haproxy_process.h"
#include "tests/support/postgres_cluster.h"
#include "tests/temp_dir.h"

namespace kivo::server::testing {
namespace {

using json = nlohmann::ordered_json;
using kivo::test::HaproxyProcess;
using kivo::test::PostgresCluster;
using kivo::test::ReservedPort;
using kivo::test::TempDir;

constexpr const char* kPassword = "district-password";

// "http://127.0.0.1:PORT/kivo-api" of a server behind `origin`.
std::string api(const std::string& origin) {
  return origin + "/kivo-api";
}

// The token, or "" when the sign-in was refused.
std::string signIn(const std::string& apiAddress, const std::string& password = kPassword) {
  auto reply =
      httpPost(apiAddress + "/signin", json{{"username", "admin"}, {"password", password}}.dump());
  return reply.status == 200 ? "Bearer " + reply.body : "";
}

// Two servers, each with a data folder of its own, on one database of the
// cluster that has the administrator "admin".
class SeveralServers : public ::testing::Test {
 protected:
  void SetUp() override {
    uri_ = cluster_.createDatabase("district");
    ASSERT_EQ(adduser(kPassword), 0);
    for (int i = 0; i < 2; ++i) {
      dirs_.push_back(std::make_unique<TempDir>());
      ports_.push_back(std::make_unique<ReservedPort>());
      servers_.push_back(start(i));
    }
  }

  std::unique_ptr<ServerProcess> start(int i) {
    return std::make_unique<ServerProcess>(ServerProcess::Options{
        {"--listen", "127.0.0.1:" + std::to_string(ports_[static_cast<std::size_t>(i)]->number()),
         "--data", dirs_[static_cast<std::size_t>(i)]->path().string(), "--database", uri_,
         "--trusted-proxy", "127.0.0.2"},
        {},
        {}});
  }
  int adduser(const std::string& password) {
    return runServerCommand(
        {"adduser", "admin", "--data", adminDir_.path().string(), "--database", uri_},
        password + "\n");
  }
  const std::string& apiOf(int i) const {
    return servers_[static_cast<std::size_t>(i)]->apiAddress();
  }

  PostgresCluster cluster_;
  TempDir adminDir_;
  std::string uri_;
  std::vector<std::unique_ptr<TempDir>> dirs_;
  // Kept while the servers live, so that one restarted finds its port free.
  std::vector<std::unique_ptr<ReservedPort>> ports_;
  std::vector<std::unique_ptr<ServerProcess>> servers_;
};

TEST_F(SeveralServers, ATokenFromOneWorksOnAllAndEndsOnAllAtOnce) {
  auto write = [&](int server, const std::string& token) {
    return httpPost(apiOf(server) + "/createbusiness", minimalBusinessBody("Shop").dump(), token)
        .status;
  };
  auto token = signIn(apiOf(0));
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(write(1, token), 200u) << "signed by the first, taken by the second";

  // A new password, set on another machine, ends the token everywhere.
  ASSERT_EQ(adduser("another-password"), 0);
  EXPECT_EQ(write(0, token), 401u);
  EXPECT_EQ(write(1, token), 401u);

  token = signIn(apiOf(1), "another-password");
  ASSERT_FALSE(token.empty());
  ASSERT_EQ(write(0, token), 200u);
  ASSERT_EQ(
      runServerCommand({"rotate-key", "--data", adminDir_.path().string(), "--database", uri_}, ""),
      0);
  EXPECT_EQ(write(0, token), 401u) << "a new key ends every token at once";
  EXPECT_EQ(write(1, token), 401u);
  // Each server takes the new key when its notice arrives; from then on a
  // token of either works on both.
  bool shared = false;
  for (int round = 0; round < 100 && !shared; ++round) {
    auto first = signIn(apiOf(0), "another-password");
    auto second = signIn(apiOf(1), "another-password");
    shared = write(1, first) == 200u && write(0, second) == 200u;
    if (!shared) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  EXPECT_TRUE(shared) << "the servers did not come to share the new key";
}

TEST_F(SeveralServers, FailedSignInsOfANameCountOnAllServersTogether) {
  // 20 failures of one name, each from a peer of its own and half of them on
  // each server: together they reach the name's limit, which neither server
  // reaches alone.
  auto signInFrom = [&](int server, const std::string& peer, const std::string& password) {
    std::string body = json{{"username", "admin"}, {"password", password}}.dump();
    RawConnection connection(apiOf(server), peer);
    EXPECT_TRUE(
        connection.send("POST /kivo-api/signin HTTP/1.1\r\nHost: directory\r\n"
                        "Content-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body));
    return statusOf(connection.readReply(20'000));
  };
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(signInFrom(i % 2, "127.0.0." + std::to_string(10 + i), "wrong-password"), 401u);
  }
  EXPECT_EQ(signInFrom(0, "127.0.0.10", kPassword), 429u) << "a guessing peer waits";
  EXPECT_EQ(signInFrom(1, "127.0.0.11", kPassword), 429u);
  EXPECT_EQ(signInFrom(0, "127.0.0.50", kPassword), 200u)
      << "the administrator at a desk of their own does not";
}

TEST_F(SeveralServers, AWriteThroughOneIsReadThroughTheOtherAtOnce) {
  constexpr int kRounds = 1000;
  auto token = signIn(apiOf(0));
  ASSERT_FALSE(token.empty());
  auto created =
      httpPost(apiOf(0) + "/createbusiness", minimalBusinessBody("Shop 0").dump(), token);
  ASSERT_EQ(created.status, 200u) << created.body;
  auto id = json::parse(created.body)["id"].get<std::int64_t>();
  int stale = 0;
  for (int round = 1; round <= kRounds; ++round) {
    // Each read comes from the reply cache of the other server, unless that
    // cache learnt of the write.
    std::string name = "Shop " + std::to_string(round);
    auto edited =
        httpPost(apiOf(round % 2) + "/editbusiness", minimalBusinessBody(name, id).dump(), token);
    ASSERT_EQ(edited.status, 200u) << edited.body;
    auto names = json::parse(httpGet(apiOf(1 - round % 2) + "/businessdata/businessnames").body);
    auto business = json::parse(
        httpGet(apiOf(1 - round % 2) + "/businessdata/business/" + std::to_string(id)).body);
    if (names.size() != 1 || names[0]["name"] != name || business["name"] != name) {
      ++stale;
    }
  }
  EXPECT_EQ(stale, 0) << "of " << kRounds << " reads";
}

TEST_F(SeveralServers, HealthFollowsTheDatabase) {
  auto origin = apiOf(0).substr(0, apiOf(0).rfind("/kivo-api"));
  // Each answer comes within the store's own limits; the loops only wait for
  // the database to go and to come back.
  auto healthBecomes = [&](unsigned status) {
    for (int round = 0; round < 100; ++round) {
      auto started = std::chrono::steady_clock::now();
      auto reply = httpGet(origin + "/health");
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
      if (reply.status == status) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  EXPECT_TRUE(healthBecomes(200));
  cluster_.stop();
  EXPECT_TRUE(healthBecomes(503)) << "the database is away";
  cluster_.start();
  EXPECT_TRUE(healthBecomes(200)) << "the server connects again by itself";
}

TEST_F(SeveralServers, BehindHaproxyOneKilledLosesNoAnsweredWriteAndReadsGoOn) {
  HaproxyProcess haproxy({ports_[0]->number(), ports_[1]->number()});
  ASSERT_TRUE(haproxy.waitForServersUp(2, 10'000));
  auto through = api(haproxy.origin());
  auto token = signIn(through);
  ASSERT_FALSE(token.empty());

  constexpr int kWriters = 3;
  constexpr int kReaders = 3;
  constexpr int kWritesEach = 150;
  constexpr int kMostReadsEach = 4000;
  // Before the kill; until HAProxy has taken the killed server out; while
  // it is out; back in.
  enum Phase { kBefore, kNoticing, kOut, kBack };
  struct Outcome {
    unsigned status = 0;
    Phase phase = kBefore;  // when the request started
    std::string name;       // of a write
  };
  std::mutex lock;
  std::vector<Outcome> outcomes;
  std::atomic<int> written{0};
  std::atomic<Phase> phase{kBefore};
  std::atomic<int> writersLeft{kWriters};
  auto load = [&](int worker, bool writes) {
    for (int i = 0; writes ? i < kWritesEach : (i < kMostReadsEach && writersLeft.load() > 0);
         ++i) {
      Outcome outcome;
      outcome.phase = phase.load();
      try {
        if (writes) {
          outcome.name = "w" + std::to_string(worker) + "-" + std::to_string(i);
          outcome.status =
              httpPost(through + "/createbusiness", minimalBusinessBody(outcome.name).dump(), token)
                  .status;
        } else {
          outcome.status = httpGet(through + "/businessdata/businessnames").status;
        }
      } catch (const std::runtime_error&) {
        outcome.status = 0;  // no reply at all
      }
      written += writes && outcome.status == 200 ? 1 : 0;
      std::lock_guard held(lock);
      outcomes.push_back(std::move(outcome));
    }
    if (writes) {
      --writersLeft;
    }
  };
  std::vector<std::thread> clients;
  for (int i = 0; i < kWriters + kReaders; ++i) {
    clients.emplace_back(load, i, i < kWriters);
  }
  for (int waited = 0; written.load() < 60 && waited < 2000; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  phase = kNoticing;
  servers_[0]->kill9();
  bool takenOut = haproxy.waitForServersUp(1, 10'000);
  phase = kOut;
  // Back on its port; HAProxy takes it in again once its checks pass.
  servers_[0] = start(0);
  bool takenIn = haproxy.waitForServersUp(2, 10'000);
  phase = kBack;
  for (auto& client : clients) {
    client.join();
  }
  EXPECT_TRUE(takenOut);
  EXPECT_TRUE(takenIn);

  auto names = json::parse(httpGet(apiOf(1) + "/businessdata/businessnames").body);
  std::map<std::string, int> stored;
  for (const auto& entry : names) {
    ++stored[entry["name"].get<std::string>()];
  }
  std::size_t writesAnswered = 0;
  std::size_t writesStored = 0;
  std::size_t readsDuringOutage = 0;
  std::size_t readsAnsweredDuringOutage = 0;
  std::size_t failedNoticing = 0;
  std::size_t failedOtherwise = 0;
  std::string failures;
  for (const auto& outcome : outcomes) {
    if (outcome.status != 200) {
      (outcome.phase <= kNoticing ? failedNoticing : failedOtherwise) += 1;
      failures +=
          " " + std::to_string(outcome.status) + " (phase " + std::to_string(outcome.phase) + ")";
    }
    if (!outcome.name.empty() && outcome.status == 200) {
      ++writesAnswered;
      writesStored += stored[outcome.name] == 1 ? 1 : 0;
    } else if (outcome.name.empty() && (outcome.phase == kNoticing || outcome.phase == kOut)) {
      ++readsDuringOutage;
      readsAnsweredDuringOutage += outcome.status == 200 ? 1 : 0;
    }
  }
  std::printf(
      "SIGKILL of one of two: %zu requests; writes answered 200: %zu, stored: %zu; reads during "
      "the outage: %zu, answered: %zu; not answered 200: %zu sent before HAProxy took the server "
      "out, %zu sent later\n",
      outcomes.size(), writesAnswered, writesStored, readsDuringOutage, readsAnsweredDuringOutage,
      failedNoticing, failedOtherwise);
  EXPECT_EQ(writesStored, writesAnswered);
  EXPECT_GT(readsAnsweredDuringOutage, 0u);
  // Only requests sent before HAProxy took the killed server out may go
  // unanswered (those it held, and those its dying socket took): every one
  // sent after that is answered, while it is out and once it is back.
  EXPECT_EQ(failedOtherwise, 0u) << "failed:" << failures;
}

}  // namespace
}  // namespace kivo::server::testing
