// kill -9 during a stream of writes: every acknowledged write survives and
// the database stays sound. Bounded: three rounds of well under a second.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/store/sqlite_store.h"
#include "tests/server/business_body.h"
#include "tests/server/server_process.h"
#include "tests/temp_dir.h"

namespace kivo::server::testing {
namespace {

using json = nlohmann::json;
using kivo::test::TempDir;

TEST(Durability, AcknowledgedWritesSurviveKillNine) {
  TempDir data;
  // The account is stored before the first server starts; the later rounds sign in with it again.
  ASSERT_EQ(runServerCommand({"adduser", "admin", "--data", data.path()}, "password\n"), 0);
  std::vector<std::pair<std::int64_t, std::string>> acknowledged;
  std::size_t lost = 0;

  for (int round = 0; round < 3; ++round) {
    // Each round opens the directory as the previous kill left it, so recovery is tested under new
    // writes too.
    ServerProcess server({{"--data", data.path()}, {}, {}});
    auto token =
        httpPost(server.apiAddress() + "/signin", R"({"username":"admin","password":"password"})")
            .body;
    std::atomic<bool> stop = false;
    std::mutex mutex;
    std::vector<std::thread> writers;
    writers.reserve(4);
    for (int w = 0; w < 4; ++w) {
      // w is copied because the loop goes on changing it; the rest may be referenced, as the
      // writers are joined before the round ends.
      writers.emplace_back([&, w] {
        for (int n = 0; !stop; ++n) {
          // A name such as r1w2n3 occurs once in the whole test, so it identifies its write later.
          auto name =
              "r" + std::to_string(round) + "w" + std::to_string(w) + "n" + std::to_string(n);
          try {
            auto reply = httpPost(server.apiAddress() + "/createbusiness",
                                  minimalBusinessBody(name).dump(), token);
            if (reply.status != 200)
              continue;
            // A server killed between the status line and the end of the body
            // acknowledged nothing.
            auto answer = json::parse(reply.body, nullptr, false);
            if (answer.is_discarded() || !answer.contains("id") || !answer["id"].is_number())
              return;
            std::lock_guard lock(mutex);
            acknowledged.emplace_back(answer["id"].get<std::int64_t>(), name);
          } catch (const std::runtime_error&) {
            return;  // the server is gone
          }
        }
      });
    }
    // Waits 250, 400 and 550 ms, so the kills fall at different points of the stream.
    std::this_thread::sleep_for(std::chrono::milliseconds(250 + 150 * round));
    // Killed before stop is set, while the writers are still sending; the other order would let
    // them finish first.
    server.kill9();
    stop = true;
    for (auto& writer : writers) {
      writer.join();
    }
  }
  ASSERT_GT(acknowledged.size(), 10u) << "the writers got through";

  {
    ServerProcess server({{"--data", data.path()}, {}, {}});
    for (const auto& [id, name] : acknowledged) {
      auto reply = httpGet(server.apiAddress() + "/businessdata/business/" + std::to_string(id));
      // The name is compared as well, to catch an id that now belongs to another write.
      if (reply.status != 200 || json::parse(reply.body)["name"] != name) {
        ++lost;
      }
    }
  }
  EXPECT_EQ(lost, 0u) << "of " << acknowledged.size() << " acknowledged writes";
  // The server's block has ended, so the file is opened after it.
  SqliteStore database(data.in("velmora.sqlite3"));
  EXPECT_EQ(database.integrityCheck(), "ok");
}

}  // namespace
}  // namespace kivo::server::testing
