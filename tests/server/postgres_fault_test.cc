// kivo_server on a real PostgreSQL that goes away and comes back under load,
// records deleted while listings are added to them, and databases it cannot
// use at start. Bounded: every load has a fixed count of requests.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/server/business_body.h"
#include "tests/server/server_process.h"
#include "tests/support/postgres_cluster.h"
#include "tests/temp_dir.h"

namespace kivo::server::testing {
namespace {

using json = nlohmann::ordered_json;
using kivo::test::PostgresCluster;
using kivo::test::TempDir;
using Clock = std::chrono::steady_clock;

constexpr const char* kPassword = "fault-test-password";

// A server on a fresh database of the cluster, with the administrator "admin".
class OnPostgres : public ::testing::Test {
 protected:
  void SetUp() override {
    uri_ = cluster_.createDatabase("directory");
    ASSERT_EQ(
        runServerCommand({"adduser", "admin", "--data", data_.path().string(), "--database", uri_},
                         std::string(kPassword) + "\n"),
        0);
    server_ = std::make_unique<ServerProcess>(ServerProcess::Options{
        {"--data", data_.path().string(), "--database", uri_, "--pool-size", "4"}, {}, {}});
    auto reply = httpPost(server_->apiAddress() + "/signin",
                          json{{"username", "admin"}, {"password", kPassword}}.dump());
    ASSERT_EQ(reply.status, 200u) << reply.body;
    authorization_ = "Bearer " + reply.body;
  }

  HttpReply post(const std::string& path, const json& body) {
    return httpPost(server_->apiAddress() + path, body.dump(), authorization_);
  }

  PostgresCluster cluster_;
  TempDir data_;
  std::string uri_;
  std::unique_ptr<ServerProcess> server_;
  std::string authorization_;
};

struct Outcome {
  unsigned status = 0;
  double seconds = 0;
  bool retryAfter = false;
  std::string name;  // of a write
  std::int64_t id = 0;
};

TEST_F(OnPostgres, AnOutageUnderLoadGives503AtOnceLosesNoAnsweredWriteAndEndsByItself) {
  constexpr int kWriters = 4;
  constexpr int kReaders = 2;
  // The clients go on until the server has taken writes again after the
  // outage, and stop at this many requests each whatever happens.
  constexpr int kMostRequestsEach = 2000;
  std::mutex lock;
  std::vector<Outcome> outcomes;
  std::atomic<int> written{0};
  std::atomic<bool> finished{false};
  auto load = [&](int worker, bool writes) {
    for (int i = 0; i < kMostRequestsEach && !finished.load(); ++i) {
      Outcome outcome;
      auto started = Clock::now();
      HttpReply reply;
      if (writes) {
        outcome.name = "w" + std::to_string(worker) + "-" + std::to_string(i);
        reply = post("/createbusiness", minimalBusinessBody(outcome.name));
      } else {
        reply = httpGet(server_->apiAddress() + "/businessdata/businessnames");
      }
      outcome.seconds = std::chrono::duration<double>(Clock::now() - started).count();
      outcome.status = reply.status;
      outcome.retryAfter = !reply.retryAfter.empty();
      if (writes && reply.status == 200) {
        outcome.id = json::parse(reply.body)["id"].get<std::int64_t>();
        ++written;
      }
      {
        std::lock_guard held(lock);
        outcomes.push_back(std::move(outcome));
      }
      // A steady pace rather than a flood, so the outage spans many requests.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  std::vector<std::thread> clients;
  for (int i = 0; i < kWriters + kReaders; ++i) {
    clients.emplace_back(load, i, i < kWriters);
  }
  // The outage comes once some writes are in, and lasts while the clients
  // go on; they stop once 40 more writes are in after it.
  auto writtenAtLeast = [&](int count) {
    for (int waited = 0; written.load() < count && waited < 2000; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  writtenAtLeast(40);
  cluster_.stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  cluster_.start();
  writtenAtLeast(written.load() + 40);
  finished = true;
  for (auto& client : clients) {
    client.join();
  }

  std::size_t unavailable = 0;
  std::size_t answered = 0;
  std::size_t found = 0;
  double slowest = 0;
  std::size_t okAfterOutage = 0;
  bool outageSeen = false;
  for (const auto& outcome : outcomes) {
    EXPECT_TRUE(outcome.status == 200 || outcome.status == 503) << outcome.status;
    slowest = std::max(slowest, outcome.seconds);
    if (outcome.status == 503) {
      ++unavailable;
      outageSeen = true;
      EXPECT_TRUE(outcome.retryAfter);
      // The server answers at once while the database is away.
      EXPECT_LT(outcome.seconds, 2.0);
    } else if (outageSeen) {
      ++okAfterOutage;
    }
  }
  // Every write answered 200 is there, whole; every other one is there whole
  // or not at all (a write whose commit reply was lost may be in).
  // A session that failed just before the database came back waits a
  // moment before it tries again: the reads wait for it, bounded.
  auto readWhenBack = [&](const std::string& path) {
    HttpReply reply;
    for (int tries = 0; tries < 50; ++tries) {
      reply = httpGet(server_->apiAddress() + path);
      if (reply.status != 503) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(reply.status, 200u) << path << ": " << reply.body;
    return reply.status == 200 ? json::parse(reply.body) : json();
  };
  auto names = readWhenBack("/businessdata/businessnames");
  std::map<std::string, std::int64_t> stored;
  for (const auto& entry : names) {
    EXPECT_TRUE(stored.emplace(entry["name"], entry["id"]).second) << entry.dump();
  }
  for (const auto& outcome : outcomes) {
    if (outcome.name.empty()) {
      continue;
    }
    auto it = stored.find(outcome.name);
    if (outcome.status == 200) {
      ++answered;
      if (it != stored.end() && it->second == outcome.id) {
        ++found;
      }
    }
    if (it != stored.end()) {
      auto business = readWhenBack("/businessdata/business/" + std::to_string(it->second));
      auto expected = minimalBusinessBody(outcome.name);
      expected["id"] = it->second;
      expected["listings"] = json::array();
      for (const char* absent : {"website", "contactEmail", "contactPhone", "locationAddress"}) {
        expected.erase(absent);
      }
      EXPECT_EQ(business, expected) << outcome.name;
    }
  }
  std::printf(
      "outage: %zu requests, %zu answered 503; writes answered 200: %zu, found afterwards: "
      "%zu; slowest reply %.3f s\n",
      outcomes.size(), unavailable, answered, found, slowest);
  EXPECT_GT(unavailable, 0u) << "the outage was not seen";
  EXPECT_GT(okAfterOutage, 0u) << "the server did not come back by itself";
  EXPECT_EQ(found, answered);
}

TEST_F(OnPostgres, ADatabaseThatNoLongerAnswersGives503WithinTwoSecondsAndIsUsedAgainAfter) {
  // Some connections of the pool open, with replies kept and not.
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(post("/createbusiness", minimalBusinessBody("before " + std::to_string(i))).status,
              200u);
  }
  cluster_.freeze();
  // Reads and writes from several clients at once, more than the pool has
  // connections: each waits for the database a bounded time, never longer.
  std::vector<std::thread> clients;
  std::vector<Outcome> outcomes(8);
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    clients.emplace_back([&, i] {
      auto started = Clock::now();
      try {
        auto reply =
            i % 2 == 0 ? post("/createbusiness", minimalBusinessBody("frozen " + std::to_string(i)))
                       : httpGet(server_->apiAddress() + "/businessdata/business/1");
        outcomes[i].status = reply.status;
        outcomes[i].retryAfter = !reply.retryAfter.empty();
      } catch (const std::runtime_error& failure) {
        outcomes[i].name = failure.what();  // no reply at all
      }
      outcomes[i].seconds = std::chrono::duration<double>(Clock::now() - started).count();
    });
  }
  for (auto& client : clients) {
    client.join();
  }
  cluster_.thaw();
  for (const auto& outcome : outcomes) {
    EXPECT_EQ(outcome.status, 503u) << outcome.name;
    EXPECT_TRUE(outcome.retryAfter);
    EXPECT_LT(outcome.seconds, 2.5);
  }
  // Back: the pool connects again by itself; the writes refused are not in.
  HttpReply after;
  for (int tries = 0; tries < 50 && after.status != 200; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    after = post("/createbusiness", minimalBusinessBody("after"));
  }
  EXPECT_EQ(after.status, 200u) << after.body;
  HttpReply names;
  for (int tries = 0; tries < 50 && names.status != 200; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    names = httpGet(server_->apiAddress() + "/businessdata/businessnames");
  }
  ASSERT_EQ(names.status, 200u) << names.body;
  EXPECT_NE(names.body.find("after"), std::string::npos) << names.body;
  EXPECT_EQ(names.body.find("frozen"), std::string::npos) << names.body;
}

TEST_F(OnPostgres, AListingForABusinessDeletedAtTheSameMomentIsRefusedOrGoesWithIt) {
  constexpr int kRounds = 40;
  int added = 0;
  int refused = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto created = post("/createbusiness", minimalBusinessBody("doomed"));
    ASSERT_EQ(created.status, 200u);
    auto id = json::parse(created.body)["id"].get<std::int64_t>();
    std::barrier together(2);
    HttpReply deleted;
    HttpReply listed;
    std::thread deleter([&] {
      together.arrive_and_wait();
      deleted = post("/deletebusiness", {{"id", id}});
    });
    std::thread lister([&] {
      together.arrive_and_wait();
      listed = post("/createlisting", {{"businessId", id},
                                       {"name", "n"},
                                       {"description", "d"},
                                       {"type", "retail"},
                                       {"offerType", "job"},
                                       {"wage", nullptr},
                                       {"link", nullptr}});
    });
    deleter.join();
    lister.join();
    EXPECT_EQ(deleted.status, 200u) << deleted.body;
    if (listed.status == 200) {
      ++added;
    } else {
      EXPECT_EQ(listed.status, 404u);
      EXPECT_EQ(listed.body, "Business not found");
      ++refused;
    }
  }
  std::printf("listings added before the delete: %d, refused after it: %d\n", added, refused);
  // Whatever came first, nothing of the deleted businesses is left.
  EXPECT_EQ(httpGet(server_->apiAddress() + "/businessdata/overview/jobs").body, "[]");
  EXPECT_EQ(httpGet(server_->apiAddress() + "/businessdata/businessnames").body, "[]");
}

TEST(PostgresStart, ADatabaseThatCannotBeUsedStopsTheServerNamingItWithoutThePassword) {
  PostgresCluster cluster;
  TempDir data;
  auto start = [&](const std::string& uri) {
    return runServer({"--listen", "127.0.0.1:0", "--data", data.path().string(), "--database", uri},
                     "");
  };
  // "host=/tmp/…": the cluster's socket folder.
  auto host = cluster.uri().substr(cluster.uri().find("host="));
  host = host.substr(0, host.find('&'));

  // A login the database refuses, with the password in the user part.
  auto refused = start("postgresql://nobody:hunter2secret@/velmora?" + host);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.errors.find("postgresql://nobody@/velmora?" + host), std::string::npos)
      << refused.errors;
  EXPECT_EQ(refused.errors.find("hunter2secret"), std::string::npos) << refused.errors;

  // No database there at all, with the password in the query.
  auto away = start("postgresql:///velmora?host=" + data.in("nowhere") +
                    "&password=hunter2secret&user=postgres");
  EXPECT_EQ(away.status, 1);
  EXPECT_NE(away.errors.find("cannot connect to postgresql:///velmora?host=" + data.in("nowhere") +
                             "&user=postgres"),
            std::string::npos)
      << away.errors;
  EXPECT_EQ(away.errors.find("hunter2secret"), std::string::npos) << away.errors;

  // A schema newer than this server knows is left as it is.
  auto newer = cluster.createDatabase("newer");
  ASSERT_EQ(
      runServerCommand({"adduser", "admin", "--data", data.path().string(), "--database", newer},
                       std::string(kPassword) + "\n"),
      0);
  cluster.sql("newer", "UPDATE velmora_schema SET version = 99");
  auto refusedSchema = start(newer);
  EXPECT_EQ(refusedSchema.status, 1);
  EXPECT_NE(refusedSchema.errors.find("written by a newer server (schema 99"), std::string::npos)
      << refusedSchema.errors;
  EXPECT_EQ(cluster.sql("newer", "SELECT version FROM velmora_schema"), "99");
}

TEST(PostgresStart, ServersStartingTogetherOnAFreshDatabaseMigrateItOnce) {
  PostgresCluster cluster;
  auto uri = cluster.createDatabase("fresh");
  std::vector<std::unique_ptr<TempDir>> dirs;
  std::vector<std::thread> starts;
  std::vector<std::unique_ptr<ServerProcess>> servers(4);
  for (std::size_t i = 0; i < servers.size(); ++i) {
    dirs.push_back(std::make_unique<TempDir>());
  }
  for (std::size_t i = 0; i < servers.size(); ++i) {
    starts.emplace_back([&, i] {
      servers[i] = std::make_unique<ServerProcess>(
          ServerProcess::Options{{"--data", dirs[i]->path().string(), "--database", uri}, {}, {}});
    });
  }
  for (auto& start : starts) {
    start.join();
  }
  for (const auto& server : servers) {
    EXPECT_EQ(httpGet(server->apiAddress() + "/businessdata/businessnames").body, "[]");
  }
  EXPECT_EQ(cluster.sql("fresh", "SELECT count(*), max(version) FROM velmora_schema"), "1|3");
  EXPECT_EQ(
      cluster.sql("fresh", "SELECT count(*), max(octet_length(key)) FROM velmora_signing_key"),
      "1|32")
      << "one signing key, made by whichever server migrated";
}

}  // namespace
}  // namespace kivo::server::testing
