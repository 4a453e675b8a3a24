// Several kivo_server instances on one PostgreSQL database behind HAProxy, on
// loopback: reads per second of one business and of the overview, and writes
// per second, through HAProxy in front of 1, 2 and 4 instances and straight
// to one instance, in rounds that take turns so that the machine's other load
// falls on all of them alike. Prints the machine's core count and, per
// figure, the median of the rounds with their range. Bounded: every round
// makes a fixed count of requests.
//   balanced_load [--rounds 3] [--clients 16] [--reads 3000] [--writes 1000] [--demo-size 10000]
#include <arpa/inet.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/server/client_threads.h"
#include "bench/server/command_line.h"
#include "tests/server/business_body.h"
#include "tests/server/server_process.h"
#include "tests/support/haproxy_process.h"
#include "tests/support/postgres_cluster.h"
#include "tests/temp_dir.h"

namespace {

using json = nlohmann::json;
using kivo::server::testing::ServerProcess;

// Measures how one database behind a varying number of server processes answers the same load.
// main starts four servers and three balancers, signs in once, then sends every combination of
// shape and request kind through rate(), which spreads request() over client threads. The rates
// collect in a map by shape and kind, and the table and the ratios are computed from it after the
// last round. A rate of exactly 0 stands for a failed round all the way to the exit status. The
// servers must be up behind their balancer before anything is measured.
struct Settings {
  int rounds;
  int clients;
  int reads;
  int writes;
  std::string demoSize;
};

Settings parse(int argc, char** argv) {
  kivo::bench::CommandLine line(argc, argv);
  return {line.number("--rounds", 3), line.number("--clients", 16), line.number("--reads", 3000),
          line.number("--writes", 1000), line.text("--demo-size", "10000")};
}

// One request on a connection of its own, as the client makes them (the
// server closes each after its reply), written and read by hand so that the
// load takes little of the machine itself; true for a 200 with a body.
bool request(const std::string& method, const std::string& url, const std::string& body,
             const std::string& authorization) {
  // The URL needs a numeric IPv4 host and an explicit port: inet_pton looks up no names.
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(g_uri_get_port(uri)));
  inet_pton(AF_INET, g_uri_get_host(uri), &address.sin_addr);
  std::string text =
      method + " " + g_uri_get_path(uri) +
      " HTTP/1.1\r\nHost: directory\r\nAccept-Encoding: gzip\r\nConnection: close\r\n";
  // The host and path strings belong to uri, so it is released only after both have been used.
  g_uri_unref(uri);
  if (!body.empty()) {
    text += "Authorization: " + authorization + "\r\nContent-Type: text/plain; charset=utf-8\r\n" +
            "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  text += "\r\n" + body;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The limit holds for each read, not for the whole reply: 30 s without a byte ends the read
  // loop.
  timeval limit{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string reply;
  // MSG_NOSIGNAL turns a connection closed by the peer into a failed send; otherwise SIGPIPE would
  // end the whole benchmark. A partial send counts as a failure too.
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size())) {
    char buffer[65536];
    ssize_t got = 0;
    // "Connection: close" makes the end of the stream the end of the reply, so no length or chunk
    // header has to be parsed.
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
      reply.append(buffer, static_cast<std::size_t>(got));
    }
  }
  if (fd >= 0) {
    close(fd);
  }
  auto bodyAt = reply.find("\r\n\r\n");
  // A body needs at least one byte after the blank line: with bodyAt 60, a reply of 64 bytes fails
  // and one of 65 passes. The body may be gzip and is not unpacked.
  return reply.starts_with("HTTP/1.1 200 ") && bodyAt != std::string::npos &&
         bodyAt + 4 < reply.size();
}

// `count` requests from `clients` threads; requests per second, or 0 when
// any failed.
double rate(int count, int clients, const std::function<bool(int)>& one) {
  std::atomic<int> failures = 0;
  // A limit of 1 stops the threads from taking further numbers after the first failure, so a
  // broken setup ends quickly.
  double seconds = kivo::bench::ClientThreads(count, clients, failures, 1, [&](int, int i) {
                     return one(i);
                   }).join();
  // Dividing by the full count is right only when every request was sent, which a failure rules
  // out. 3,000 requests in 1.5 s give 2,000.
  return failures == 0 ? count / seconds : 0;
}

// The round in the name makes a business's edit differ from that of the round before.
std::string businessBody(std::int64_t id, int round) {
  return kivo::server::testing::minimalBusinessBody(
             "Business " + std::to_string(id) + " edit " + std::to_string(round), id)
      .dump();
}

// Takes a copy, so the caller's values stay in round order. They must not be empty; an even count
// takes the upper middle, index 2 of 4.
std::string median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  char text[64];
  std::snprintf(text, sizeof text, "%.0f (%.0f–%.0f)", values[values.size() / 2], values.front(),
                values.back());
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  auto settings = parse(argc, argv);
  constexpr int kMostInstances = 4;
  // fsync on, as a real database runs.
  kivo::test::PostgresCluster cluster(true);
  auto uri = cluster.createDatabase("district");
  // Locals are destroyed in reverse order: the balancers go first, then the servers, then the
  // directories and the database they use.
  std::vector<std::unique_ptr<kivo::test::TempDir>> dirs;
  std::vector<std::unique_ptr<kivo::test::ReservedPort>> reserved;
  std::vector<std::uint16_t> ports;
  std::vector<std::unique_ptr<ServerProcess>> servers;
  for (int i = 0; i < kMostInstances; ++i) {
    dirs.push_back(std::make_unique<kivo::test::TempDir>());
    // The port is chosen before the server starts because the balancers need the same number
    // later.
    reserved.push_back(std::make_unique<kivo::test::ReservedPort>());
    ports.push_back(reserved.back()->number());
    std::vector<std::string> args{"--listen",        "127.0.0.1:" + std::to_string(ports.back()),
                                  "--data",          dirs.back()->path().string(),
                                  "--database",      uri,
                                  "--trusted-proxy", "127.0.0.2"};
    if (i == 0) {
      // The first fills the database; the others find it filled.
      args.insert(args.end(), {"--demo-size", settings.demoSize});
    }
    // The password must match the one in the sign-in below. All four servers keep running to the
    // end, also while a shape with fewer is measured.
    servers.push_back(std::make_unique<ServerProcess>(
        ServerProcess::Options{args, {{"KIVO_DEMO_PASSWORD", "balanced-load"}}, {}}));
  }
  std::map<std::string, std::string> origins;
  std::vector<std::unique_ptr<kivo::test::HaproxyProcess>> balancers;
  // The order matters: the origins and the ratios below pick shapes by index.
  const std::vector<std::string> shapes = {"direct, 1 instance", "HAProxy, 1 instance",
                                           "HAProxy, 2 instances", "HAProxy, 4 instances"};
  auto direct = servers[0]->apiAddress();
  origins[shapes[0]] = direct;
  // Each balancer gets the first `count` ports, so 2 means instances 0 and 1, and instance 0 takes
  // part in every shape.
  for (std::size_t count : {1u, 2u, 4u}) {
    balancers.push_back(std::make_unique<kivo::test::HaproxyProcess>(
        std::vector<std::uint16_t>(ports.begin(), ports.begin() + static_cast<long>(count))));
    // Without this wait a shape could be measured with fewer instances than its name says.
    if (!balancers.back()->waitForServersUp(static_cast<int>(count), 10'000)) {
      std::fprintf(stderr, "HAProxy did not see its servers up\n");
      return 1;
    }
    // Counts 1, 2 and 4 map to shapes 1, 2 and 3. The path is added here because apiAddress()
    // already includes it.
    origins[shapes[count == 1 ? 1 : count == 2 ? 2 : 3]] = balancers.back()->origin() + "/kivo-api";
  }
  // One sign-in at instance 0 serves all shapes, so the other instances have to accept its token
  // too; a refused write would make the rate 0.
  SoupSession* session = soup_session_new();
  SoupMessage* signIn = soup_message_new("POST", (direct + "/signin").c_str());
  std::string credentials = R"({"username":"admin","password":"balanced-load"})";
  GBytes* credentialBytes = g_bytes_new(credentials.data(), credentials.size());
  soup_message_set_request_body_from_bytes(signIn, "application/json", credentialBytes);
  g_bytes_unref(credentialBytes);
  GBytes* tokenBytes = soup_session_send_and_read(session, signIn, nullptr, nullptr);
  // The reply body is the bare token. GBytes has no terminating zero, hence the explicit size.
  std::string token(static_cast<const char*>(g_bytes_get_data(tokenBytes, nullptr)),
                    g_bytes_get_size(tokenBytes));
  g_bytes_unref(tokenBytes);
  g_object_unref(signIn);
  g_object_unref(session);
  std::string authorization = "Bearer " + token;

  std::map<std::string, std::map<std::string, std::vector<double>>> figures;
  const std::vector<std::string> kinds = {"one business", "the overview", "writes"};
  // Round -1 fills the reply caches and the connections' first costs, unmeasured.
  for (int round = -1; round < settings.rounds; ++round) {
    for (const auto& shape : shapes) {
      const auto& api = origins[shape];
      // The warm-up rates of all shapes share one key that the table never reads.
      auto& kept = figures[round < 0 ? "warm-up" : shape];
      // Request numbers cycle through ids 1 to 100: 0 gives 1, 99 gives 100 and 100 gives 1 again.
      kept["one business"].push_back(rate(settings.reads, settings.clients, [&](int i) {
        return request("GET", api + "/businessdata/business/" + std::to_string(1 + i % 100), "",
                       "");
      }));
      kept["the overview"].push_back(rate(settings.reads, settings.clients, [&](int) {
        return request("GET", api + "/businessdata/overview/types", "", "");
      }));
      // rate() returns after its threads have ended, so a shape's writes never overlap its reads.
      kept["writes"].push_back(rate(settings.writes, settings.clients, [&](int i) {
        return request("POST", api + "/editbusiness", businessBody(1 + i % 100, round + 1),
                       authorization);
      }));
    }
  }
  std::printf("%u cores; %s businesses; %d clients; %d rounds of %d reads and %d writes each\n",
              std::thread::hardware_concurrency(), settings.demoSize.c_str(), settings.clients,
              settings.rounds, settings.reads, settings.writes);
  std::printf("| requests/s, median (range) | %s | %s | %s |\n", kinds[0].c_str(), kinds[1].c_str(),
              kinds[2].c_str());
  std::printf("|---|---|---|---|\n");
  bool failed = false;
  for (const auto& shape : shapes) {
    std::printf("| %s |", shape.c_str());
    for (const auto& kind : kinds) {
      auto& values = figures[shape][kind];
      // Comparing with 0.0 exactly works because rate() returns a plain 0 for a failure.
      failed = failed || std::find(values.begin(), values.end(), 0.0) != values.end();
      std::printf(" %s |", median(values).c_str());
    }
    std::printf("\n");
  }
  // Divides a's median by b's: 2,400 over 2,000 gives 1.20. A median of 0 in b gives inf or nan.
  auto ratio = [&](const std::string& a, const std::string& b, const std::string& kind) {
    auto mid = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    return mid(figures[a][kind]) / mid(figures[b][kind]);
  };
  // The first ratio has HAProxy on both sides and so shows the second instance alone; the other
  // shows what HAProxy itself costs.
  for (const auto& kind : kinds) {
    std::printf(
        "%s: 2 instances %.2f× of 1 behind HAProxy; HAProxy with 1 instance %.2f× of direct\n",
        kind.c_str(), ratio(shapes[2], shapes[1], kind), ratio(shapes[1], shapes[0], kind));
  }
  if (failed) {
    std::fprintf(stderr, "some requests failed (a round shown as 0)\n");
  }
  return failed ? 1 : 0;
}
