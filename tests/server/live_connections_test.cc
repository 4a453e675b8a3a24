// How the real kivo_server treats connections: descriptors given back, slow
// and idle clients closed, and a bound on one peer's connections.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "tests/server/server_process.h"

namespace kivo::server::testing {
namespace {

constexpr const char* kPath = "/kivo-api/businessdata/businessnames";

std::string origin(const ServerProcess& server) {
  return server.apiAddress().substr(0, server.apiAddress().rfind("/kivo-api"));
}

std::string request(const std::string& path = kPath) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

TEST(LiveConnections, ThousandsOfConnectionsUnderAThousandDescriptorsAreAllAnswered) {
  ServerProcess server({{"--demo"}, {{"KIVO_DEMO_PASSWORD", "pw"}}, {}}, rlim_t{1024});
  auto url = origin(server);
  // One request per connection, kept alive as a client does, and closed by
  // the client once the reply is read.
  auto oneRequest = [&] {
    RawConnection connection(url);
    connection.send(request());
    return statusOf(connection.readReply(10'000));
  };
  ASSERT_EQ(oneRequest(), 200u);
  auto before = server.openDescriptors();
  constexpr int kConnections = 3000;
  int answered = 0;
  int unanswered = 0;
  for (int i = 0; i < kConnections && unanswered < 3; ++i) {
    (oneRequest() == 200u ? answered : unanswered) += 1;
  }
  EXPECT_EQ(answered, kConnections);
  // The last connections may still be closing.
  std::size_t after = 0;
  for (int wait = 0; wait < 50 && (after = server.openDescriptors()) > before + 2; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_LE(after, before + 2) << "descriptors before " << before << ", after " << after;
}

// Requests that libsoup answers by itself, without our handlers: each one's
// connection must still end once its client has gone.
TEST(LiveConnections, RepliesTheLibraryGivesByItselfEndTheirConnections) {
  ServerProcess server({{"--demo"}, {{"KIVO_DEMO_PASSWORD", "pw"}}, {}});
  auto url = origin(server);
  const std::string requests[] = {
      request("/kivo-api/logos/a%00b"),
      request("/kivo-api/logos/%2e%2e%2f1"),
      request("/kivo-api/logos/1%2f.."),
      "OPTIONS * HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
  };
  auto before = server.openDescriptors();
  constexpr int kRequests = 1000;
  int answered = 0;
  for (int i = 0; i < kRequests; ++i) {
    RawConnection connection(url);
    connection.send(requests[i % std::size(requests)]);
    auto status = statusOf(connection.readReply(10'000));
    answered += status >= 400 && status < 500 ? 1 : 0;
  }
  EXPECT_EQ(answered, kRequests);
  std::size_t after = 0;
  for (int wait = 0; wait < 50 && (after = server.openDescriptors()) > before + 2; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_LE(after, before + 2) << "descriptors before " << before << ", after " << after;
}

TEST(LiveConnections, ARequestThatDoesNotArriveInTimeEndsItsConnection) {
  constexpr int kRequestMs = 400;
  ServerProcess server({{"--demo", "--request-timeout-ms", std::to_string(kRequestMs)},
                        {{"KIVO_DEMO_PASSWORD", "pw"}},
                        {}});
  auto url = origin(server);
  // Closed after the request time, with room for a loaded machine.
  auto closedInTime = [](std::optional<double> ms) {
    return ms && *ms >= kRequestMs * 0.8 && *ms < kRequestMs + 1500;
  };

  // Each connection is timed from before it is made: the server's clock for
  // it starts once it is accepted, which may come before the connect call
  // returns here.
  auto msSince = [](std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };

  auto connecting = std::chrono::steady_clock::now();
  RawConnection silent(url);
  std::optional<double> silentClosed;
  if (silent.msUntilClosed(5000)) {
    silentClosed = msSince(connecting);
  }
  EXPECT_TRUE(closedInTime(silentClosed)) << silentClosed.value_or(-1) << " ms";

  // A head sent a line at a time, never complete.
  auto started = std::chrono::steady_clock::now();
  RawConnection trickle(url);
  trickle.send("GET " + std::string(kPath) + " HTTP/1.1\r\n");
  bool open = true;
  for (int line = 0; open && line < 50; ++line) {
    open = trickle.send("X-Line-" + std::to_string(line) + ": x\r\n") &&
           !trickle.msUntilClosed(100).has_value();
  }
  double trickleMs = msSince(started);
  EXPECT_FALSE(open) << "still open after " << trickleMs << " ms";
  EXPECT_TRUE(closedInTime(trickleMs)) << trickleMs << " ms";

  // A request that came in time is answered, and its connection then ends:
  // it does not sit open waiting for another.
  RawConnection prompt(url);
  ASSERT_TRUE(prompt.send(request()));
  EXPECT_EQ(statusOf(prompt.readReply(5000)), 200u);
  auto promptClosed = prompt.msUntilClosed(5000);
  EXPECT_TRUE(promptClosed && *promptClosed < kRequestMs * 0.8) << promptClosed.value_or(-1);
}

// Clients that ask for the largest reply and never read it: they share one
// copy of it, and their connections end once the reply stops moving.
TEST(LiveConnections, RepliesNoOneReadsShareOneCopyAndEndTheirConnections) {
  constexpr int kWindowMs = 1000;
  ServerProcess server({{"--demo-size", "20000", "--reply-window-ms", std::to_string(kWindowMs)},
                        {{"KIVO_DEMO_PASSWORD", "pw"}},
                        {}});
  auto url = origin(server);
  const auto overview = request("/kivo-api/businessdata/overview/jobs");
  {
    RawConnection reader(url);
    reader.send(overview);
    auto reply = reader.readReply(60'000);
    ASSERT_EQ(statusOf(reply), 200u);
    ASSERT_GT(reply.size(), std::size_t{10} << 20) << "larger than what sockets buffer";
  }
  auto descriptors = server.openDescriptors();
  auto residentBefore = server.residentMb();
  constexpr int kClients = 64;
  std::vector<std::unique_ptr<RawConnection>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<RawConnection>(url));
    clients.back()->send(overview);
  }
  for (auto& client : clients) {
    EXPECT_EQ(statusOf(client->readHead(60'000)), 200u);
  }
  auto added = server.residentMb() - residentBefore;
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(added, 100.0) << "resident memory added by " << kClients << " replies in flight";
#endif
  std::printf("resident memory with %d replies no one reads: %.1f MB more\n", kClients, added);

  // Each reply is cut after a window or two without progress; the clients
  // still hold their ends.
  std::size_t after = 0;
  for (int wait = 0; wait < 300 && (after = server.openDescriptors()) > descriptors + 2; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_LE(after, descriptors + 2) << "descriptors before " << descriptors << ", after " << after;
}

TEST(LiveConnections, OnePeerHoldsABoundedNumberOfConnections) {
  ServerProcess server({{"--demo"}, {{"KIVO_DEMO_PASSWORD", "pw"}}, {}});
  auto url = origin(server);
  constexpr int kPerPeer = 64;
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < kPerPeer; ++i) {
    held.push_back(std::make_unique<RawConnection>(url));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // all accepted

  RawConnection beyond(url);
  EXPECT_TRUE(beyond.msUntilClosed(2000).has_value()) << "one more than the bound is closed";
  ASSERT_TRUE(held.front()->send(request()));
  EXPECT_EQ(statusOf(held.front()->readReply(5000)), 200u) << "the held ones still work";

  // That one ends with its reply, which makes room: once the server has let
  // it go, a new connection is answered. Until then one is closed unanswered.
  unsigned status = 0;
  for (int tries = 0; tries < 50 && status != 200u; ++tries) {
    RawConnection again(url);
    status = again.send(request()) ? statusOf(again.readReply(5000)) : 0;
    if (status != 200u) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  EXPECT_EQ(status, 200u);
}

}  // namespace
}  // namespace kivo::server::testing
