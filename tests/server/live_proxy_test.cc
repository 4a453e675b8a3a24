// The real kivo_server behind a load balancer: the PROXY protocol from the
// trusted proxy (here 127.0.0.2), the health check, and the graceful stop.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "tests/server/server_process.h"

namespace kivo::server::testing {
namespace {

constexpr const char* kProxy = "127.0.0.2";

// A PROXY protocol v2 header for a TCP connection from `client` (an IPv4
// address) port `port`; LOCAL, as a proxy's own health check sends it, when
// `client` is empty.
std::string proxyHeader(const std::string& client, std::uint16_t port) {
  std::string header("\r\n\r\n\0\r\nQUIT\n", 12);
  if (client.empty()) {
    header += std::string("\x20\x00\x00\x00", 4);
    return header;
  }
  header += std::string("\x21\x11\x00\x0C", 4);
  unsigned a = 0, b = 0, c = 0, d = 0;
  std::sscanf(client.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
  for (unsigned byte : {a, b, c, d, 127u, 0u, 0u, 1u}) {
    header += static_cast<char>(byte);
  }
  header += static_cast<char>(port >> 8);
  header += static_cast<char>(port & 0xFF);
  header += std::string("\x01\xBB", 2);
  return header;
}

std::string originOf(const ServerProcess& server) {
  return server.apiAddress().substr(0, server.apiAddress().rfind("/kivo-api"));
}

std::string get(const std::string& path) {
  return "GET " + path + " HTTP/1.1\r\nHost: directory\r\n\r\n";
}

std::string signIn(const std::string& password) {
  std::string body = R"({"username":"admin","password":")" + password + R"("})";
  return "POST /kivo-api/signin HTTP/1.1\r\nHost: directory\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

class LiveProxy : public ::testing::Test {
 protected:
  ServerProcess server_{{{"--demo", "--trusted-proxy", std::string(kProxy) + ",10.9.0.0/16"},
                         {{"KIVO_DEMO_PASSWORD", "right-password"}},
                         {}}};
  std::string origin_ = originOf(server_);

  // One request through the proxy for `client`; the reply.
  std::string viaProxy(const std::string& client, std::uint16_t port, const std::string& request) {
    RawConnection connection(origin_, kProxy);
    EXPECT_TRUE(connection.send(proxyHeader(client, port) + request));
    return connection.readReply(10'000);
  }
};

TEST_F(LiveProxy, TheClientTheHeaderCarriesIsTheOneLogged) {
  auto carried = viaProxy("192.0.2.7", 51000, get("/health"));
  EXPECT_EQ(statusOf(carried), 200u) << carried;
  auto local = viaProxy("", 0, get("/kivo-api/businessdata/businessnames"));
  EXPECT_EQ(statusOf(local), 200u) << local;
  server_.stop();
  auto log = server_.log();
  EXPECT_NE(log.find("192.0.2.7 GET /health 200 "), std::string::npos) << log;
  EXPECT_NE(log.find("127.0.0.2 GET /kivo-api/businessdata/businessnames 200 "), std::string::npos)
      << log;
}

TEST_F(LiveProxy, AHeaderIsRequiredFromTheProxyAndRefusedFromOthers) {
  {
    RawConnection plain(origin_, kProxy);
    ASSERT_TRUE(plain.send(get("/health")));
    EXPECT_EQ(plain.readReply(10'000), "") << "a request without a header is not served";
  }
  {
    // A short request deadline of its own, which a cut header waits out.
    ServerProcess hurried({{"--demo", "--trusted-proxy", kProxy, "--request-timeout-ms", "1000"},
                           {{"KIVO_DEMO_PASSWORD", "pw"}},
                           {}});
    RawConnection cut(originOf(hurried), kProxy);
    ASSERT_TRUE(cut.send(proxyHeader("192.0.2.7", 51000).substr(0, 20)));
    EXPECT_TRUE(cut.msUntilClosed(30'000).has_value()) << "a cut header ends with the deadline";
  }
  RawConnection spoofing(origin_, "127.0.0.1");
  ASSERT_TRUE(spoofing.send(proxyHeader("192.0.2.99", 4000) + get("/health")));
  auto reply = spoofing.readReply(10'000);
  EXPECT_NE(statusOf(reply), 200u) << reply;
  server_.stop();
  auto log = server_.log();
  EXPECT_NE(log.find("refused: no PROXY protocol v2 signature"), std::string::npos) << log;
  EXPECT_EQ(log.find("192.0.2.99"), std::string::npos) << log;
}

TEST_F(LiveProxy, SignInSlowingCountsTheCarriedClient) {
  for (int i = 0; i < 5; ++i) {
    auto failed = viaProxy("192.0.2.7", static_cast<std::uint16_t>(40000 + i), signIn("wrong-1"));
    ASSERT_EQ(statusOf(failed), 401u) << failed;
  }
  auto waiting = viaProxy("192.0.2.7", 40010, signIn("right-password"));
  EXPECT_EQ(statusOf(waiting), 429u) << "the guesser's address waits: " << waiting;
  auto colleague = viaProxy("198.51.100.20", 40011, signIn("right-password"));
  EXPECT_EQ(statusOf(colleague), 200u)
      << "another school behind the same proxy does not: " << colleague;
}

TEST_F(LiveProxy, PerPeerCapsCountTheCarriedClient) {
  // One client holding all the connections it may, each with a request not
  // yet whole, and one more: that one is closed, while another client behind
  // the same proxy is served.
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i <= 64; ++i) {
    held.push_back(std::make_unique<RawConnection>(origin_, kProxy));
    ASSERT_TRUE(held.back()->send(proxyHeader("192.0.2.7", static_cast<std::uint16_t>(30000 + i)) +
                                  "GET /health HTTP/1.1\r\n"));
  }
  auto other = viaProxy("198.51.100.20", 30100, get("/health"));
  EXPECT_EQ(statusOf(other), 200u) << other;
  std::vector<pollfd> ends;
  for (auto& connection : held) {
    ends.push_back({connection->descriptor(), POLLIN, 0});
  }
  ASSERT_EQ(poll(ends.data(), ends.size(), 10'000), 1) << "one connection ended";
  int served = 0;
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (ends[i].revents == 0) {
      ASSERT_TRUE(held[i]->send("Host: directory\r\n\r\n"));
      served += statusOf(held[i]->readReply(10'000)) == 200u ? 1 : 0;
    }
  }
  EXPECT_EQ(served, 64);
}

TEST_F(LiveProxy, HealthTakesNoBodyAndNoOtherMethod) {
  auto ok = httpGet(origin_ + "/health");
  EXPECT_EQ(ok.status, 200u);
  EXPECT_EQ(ok.body, "OK");
  EXPECT_EQ(httpPost(origin_ + "/health", "x").status, 400u);
  EXPECT_EQ(httpGet(origin_ + "/health/more").status, 404u);
  RawConnection head(origin_);
  ASSERT_TRUE(head.send("DELETE /health HTTP/1.1\r\nHost: directory\r\n\r\n"));
  EXPECT_EQ(statusOf(head.readReply(10'000)), 405u);
}

TEST(LiveStop, SigtermServesTheOpenRequestsAndAcceptsNoMore) {
  ServerProcess server({{"--demo"}, {{"KIVO_DEMO_PASSWORD", "pw"}}, {}});
  auto origin = originOf(server);
  auto before = server.openDescriptors();
  RawConnection held(origin);
  ASSERT_TRUE(held.send("GET /kivo-api/businessdata/businessnames HTTP/1.1\r\n"));
  // The server has taken the connection once it holds a descriptor more.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.openDescriptors() <= before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GT(server.openDescriptors(), before);
  server.terminate();
  // New connections are refused once the listening socket is closed. The tries
  // are spaced, so that a server slowed down (under the sanitizers, on a busy
  // machine) is not also kept busy accepting them.
  bool refused = false;
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!refused && std::chrono::steady_clock::now() < deadline) {
    try {
      RawConnection late(origin);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } catch (const std::runtime_error&) {
      refused = true;
    }
  }
  EXPECT_TRUE(refused);
  ASSERT_TRUE(held.send("Host: directory\r\n\r\n"));
  auto reply = held.readReply(10'000);
  EXPECT_EQ(statusOf(reply), 200u) << reply;
  EXPECT_EQ(server.wait(), 0);
}

}  // namespace
}  // namespace kivo::server::testing
