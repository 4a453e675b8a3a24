// The real kivo_server over HTTPS against clients that open connections and
// then send nothing, or stop in the middle of their handshake.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "tests/server/server_process.h"
#include "tests/temp_dir.h"

namespace kivo::server::testing {
namespace {

using Clock = std::chrono::steady_clock;
using kivo::test::TempDir;

class LiveTls : public ::testing::Test {
 protected:
  void SetUp() override {
    auto command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
        "-days 1 -subj /CN=127.0.0.1 -keyout " +
        key_ + " -out " + cert_;
    gint status = -1;
    ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr));
    ASSERT_EQ(status, 0);
  }

  std::unique_ptr<ServerProcess> start(std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"--demo", "--cert", cert_, "--key", key_});
    return std::make_unique<ServerProcess>(
        ServerProcess::Options{args, {{"KIVO_DEMO_PASSWORD", "pw"}}, {}});
  }
  // One HTTPS request from 127.0.0.1, checking the certificate; its time in ms.
  double timedRequest(const ServerProcess& server) {
    auto started = Clock::now();
    auto reply = httpGet(server.apiAddress() + "/businessdata/businessnames", cert_);
    EXPECT_EQ(reply.status, 200u);
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  }

  TempDir dir_;
  std::string cert_ = dir_.in("cert.pem");
  std::string key_ = dir_.in("key.pem");
};

std::string origin(const ServerProcess& server) {
  return server.apiAddress().substr(0, server.apiAddress().rfind("/kivo-api"));
}

// Opens `count` connections from `from` and waits until the server holds them.
void openIdle(const ServerProcess& server, const std::string& from, int count,
              std::vector<std::unique_ptr<RawConnection>>& into) {
  auto descriptors = server.openDescriptors();
  for (int i = 0; i < count; ++i) {
    into.push_back(std::make_unique<RawConnection>(origin(server), from));
  }
  for (int wait = 0; wait < 100 && server.openDescriptors() < descriptors + count; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GE(server.openDescriptors(), descriptors + count) << "all accepted";
}

TEST_F(LiveTls, IdleConnectionsHoldNeitherMemoryNorOthersHandshakes) {
  auto server = start();
  timedRequest(*server);  // TLS set up once
  auto before = server->residentMb();
  std::vector<std::unique_ptr<RawConnection>> idle;
  openIdle(*server, "127.0.0.2", 64, idle);
  auto added64 = server->residentMb() - before;
  openIdle(*server, "127.0.0.3", 64, idle);
  openIdle(*server, "127.0.0.4", 64, idle);
  auto added192 = server->residentMb() - before;
  auto ms = timedRequest(*server);
  std::printf(
      "resident memory added by idle HTTPS connections: 64: %.1f MB, 192: %.1f MB; "
      "another client's request meanwhile: %.0f ms\n",
      added64, added192, ms);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(added64, 40.0);
  EXPECT_LT(added192, 120.0);
#endif
}

TEST_F(LiveTls, StalledHandshakesEndSoonAndLeaveOtherPeersServed) {
  // A request time far above the handshake's, so that the handshake's own
  // limit is what ends them.
  auto server = start({"--request-timeout-ms", "60000"});
  timedRequest(*server);
  // The first bytes of a client hello, and nothing more: each takes a
  // handshake, two of each peer at once.
  std::vector<std::unique_ptr<RawConnection>> stalled;
  for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
    for (int i = 0; i < 2; ++i) {
      stalled.push_back(std::make_unique<RawConnection>(origin(*server), from));
      ASSERT_TRUE(stalled.back()->send("\x16\x03\x01\x02"));
    }
  }
  auto ms = timedRequest(*server);
  std::printf("a request beside %zu stalled handshakes: %.0f ms\n", stalled.size(), ms);
  for (auto& connection : stalled) {
    auto closed = connection->msUntilClosed(30'000);
    EXPECT_TRUE(closed.has_value()) << "a stalled handshake ends well before the request time";
  }
}

}  // namespace
}  // namespace kivo::server::testing
