// The two stores side by side in one run: kivo_server on its SQLite file and
// on a PostgreSQL of its own (fsync on, as a real one runs), both with the
// same generated directory, under the same loads over loopback, each request
// on a connection of its own as the app makes them. Rounds alternate between
// the two; for each load it prints every round's requests per second, the
// median and range, PostgreSQL's median against SQLite's, and the servers'
// resident memory after each load. Exits non-zero when a request fails.
//   store_compare [--requests 4000] [--clients 8] [--demo-size 10000] [--rounds 3]
//                 [--pool-size 4]
#include <glib.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/server/client_threads.h"
#include "bench/server/command_line.h"
#include "tests/server/server_process.h"
#include "tests/support/postgres_cluster.h"
#include "tests/temp_dir.h"

namespace {

using kivo::server::testing::ServerProcess;

struct Settings {
  int requests;
  int clients;
  std::string demoSize;
  int rounds;
  std::string poolSize;
};

Settings parse(int argc, char** argv) {
  kivo::bench::CommandLine line(argc, argv);
  return {line.number("--requests", 4000), line.number("--clients", 8),
          line.text("--demo-size", "10000"), line.number("--rounds", 3),
          line.text("--pool-size", "4")};
}

// One request as a client sends it; true when it was answered 200.
bool exchange(const std::string& url, const std::string& body, const std::string& token) {
  SoupSession* session = soup_session_new_with_options("timeout", 20, nullptr);
  SoupMessage* msg = soup_message_new(body.empty() ? "GET" : "POST", url.c_str());
  if (!body.empty()) {
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    soup_message_set_request_body_from_bytes(msg, "text/plain; charset=utf-8", bytes);
    g_bytes_unref(bytes);
    soup_message_headers_append(soup_message_get_request_headers(msg), "Authorization",
                                token.c_str());
  }
  GBytes* reply = soup_session_send_and_read(session, msg, nullptr, nullptr);
  bool ok = reply != nullptr && soup_message_get_status(msg) == 200;
  if (reply != nullptr) {
    g_bytes_unref(reply);
  }
  g_object_unref(msg);
  g_object_unref(session);
  return ok;
}

// A load: the request number i goes to request(i).
struct Load {
  const char* name;
  std::function<std::pair<std::string, std::string>(const std::string& api, int i)> request;
};

// Requests per second of `requests` requests from `clients` clients; counts
// failures into `failures`.
double run(const std::string& api, const Load& load, const Settings& settings,
           const std::string& token, std::atomic<int>& failures) {
  kivo::bench::ClientThreads clients(settings.requests, settings.clients, failures, 16,
                                     [&](int, int i) {
                                       auto [url, body] = load.request(api, i);
                                       return exchange(url, body, token);
                                     });
  return settings.requests / clients.join();
}

std::string signIn(const ServerProcess& server) {
  return "Bearer " +
         kivo::server::testing::httpPost(
             server.apiAddress() + "/signin",
             nlohmann::json{{"username", "admin"}, {"password", "bench-password"}}.dump())
             .body;
}

struct Figures {
  std::vector<double> rates;
  double residentMb = 0;
  double median() const {
    auto sorted = rates;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
  std::string text() const {
    char line[160];
    auto [low, high] = std::minmax_element(rates.begin(), rates.end());
    std::snprintf(line, sizeof line, "%7.0f/s (%.0f–%.0f), %.0f MB", median(), *low, *high,
                  residentMb);
    return line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  auto settings = parse(argc, argv);
  kivo::test::PostgresCluster cluster(true);
  kivo::test::TempDir sqliteData;
  kivo::test::TempDir postgresData;
  std::map<std::string, std::string> env = {{"KIVO_DEMO_PASSWORD", "bench-password"}};
  ServerProcess sqlite(
      {{"--demo-size", settings.demoSize, "--data", sqliteData.path().string()}, env, {}});
  ServerProcess postgres({{"--demo-size", settings.demoSize, "--data", postgresData.path().string(),
                           "--database", cluster.uri(), "--pool-size", settings.poolSize},
                          env,
                          {}});
  std::vector<const ServerProcess*> servers = {&sqlite, &postgres};
  std::vector<std::string> tokens = {signIn(sqlite), signIn(postgres)};
  int businesses = std::atoi(settings.demoSize.c_str());

  std::vector<Load> loads = {
      // The same business again and again: the reply cache answers.
      {"one business",
       [](const std::string& api, int) {
         return std::pair{api + "/businessdata/business/1", std::string()};
       }},
      // 1,000 businesses in turn, more than the reply cache keeps: the store answers.
      {"1,000 businesses in turn",
       [&](const std::string& api, int i) {
         return std::pair{
             api + "/businessdata/business/" + std::to_string(1 + i % std::min(businesses, 1000)),
             std::string()};
       }},
      {"overview of all businesses",
       [](const std::string& api, int) {
         return std::pair{api + "/businessdata/overview/types", std::string()};
       }},
      {"writes (edit a business)",
       [&](const std::string& api, int i) {
         nlohmann::json body = {{"id", 1 + i % businesses},
                                {"name", "Edited " + std::to_string(i)},
                                {"description", "An edit of the benchmark"},
                                {"website", nullptr},
                                {"type", "shop"},
                                {"contactName", nullptr},
                                {"contactEmail", nullptr},
                                {"contactPhone", nullptr},
                                {"notes", nullptr},
                                {"locationName", "Here"},
                                {"locationAddress", nullptr}};
         return std::pair{api + "/editbusiness", body.dump()};
       }},
  };
  std::atomic<int> failures = 0;
  std::printf("%d businesses, %d requests a round from %d clients, %d rounds, pool of %s\n",
              businesses, settings.requests, settings.clients, settings.rounds,
              settings.poolSize.c_str());
  std::printf("%-28s %-32s %-32s %s\n", "load", "SQLite", "PostgreSQL", "PostgreSQL/SQLite");
  for (const auto& load : loads) {
    std::vector<Figures> figures(2);
    for (int round = 0; round < settings.rounds; ++round) {
      // Who goes first alternates, so neither always meets a warmer machine.
      for (int k = 0; k < 2; ++k) {
        auto s = static_cast<std::size_t>((round + k) % 2);
        // One unmeasured pass fills the reply caches (the overview is built once a version).
        if (round == 0) {
          auto warm = settings;
          warm.requests = std::min(settings.requests, 200);
          run(servers[s]->apiAddress(), load, warm, tokens[s], failures);
        }
        figures[s].rates.push_back(
            run(servers[s]->apiAddress(), load, settings, tokens[s], failures));
      }
    }
    for (std::size_t s = 0; s < 2; ++s) {
      figures[s].residentMb = servers[s]->residentMb();
    }
    std::printf("%-28s %-32s %-32s %.2f×\n", load.name, figures[0].text().c_str(),
                figures[1].text().c_str(), figures[1].median() / figures[0].median());
    std::fflush(stdout);
  }
  if (failures > 0) {
    std::printf("%d requests failed\n", failures.load());
    return 1;
  }
  return 0;
}
