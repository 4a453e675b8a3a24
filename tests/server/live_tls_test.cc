// The real kivo_server over HTTPS against clients that open connections and
// then send nothing, or stop in the middle of their handshake.
#include <gio/gunixinputstream.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

// The first flight of a real TLS client, its client hello, as GIO's TLS
// backend writes it to a server that never answers.
std::string clientHello() {
  int pipe_fds[2];
  EXPECT_EQ(pipe(pipe_fds), 0);
  GInputStream* silent = g_unix_input_stream_new(pipe_fds[0], TRUE);
  GOutputStream* sent = g_memory_output_stream_new_resizable();
  GIOStream* base = g_simple_io_stream_new(silent, sent);
  GIOStream* tls = g_tls_client_connection_new(base, nullptr, nullptr);
  GCancellable* cancel = g_cancellable_new();
  bool ended = false;
  g_tls_connection_handshake_async(
      G_TLS_CONNECTION(tls), G_PRIORITY_DEFAULT, cancel,
      [](GObject* tls, GAsyncResult* result, gpointer ended) {
        g_tls_connection_handshake_finish(G_TLS_CONNECTION(tls), result, nullptr);
        *static_cast<bool*>(ended) = true;
      },
      &ended);
  auto size = [&] { return g_memory_output_stream_get_data_size(G_MEMORY_OUTPUT_STREAM(sent)); };
  auto bytes = [&] {
    return static_cast<const unsigned char*>(
        g_memory_output_stream_get_data(G_MEMORY_OUTPUT_STREAM(sent)));
  };
  auto whole = [&] {
    return size() >= 5 && size() >= 5 + (std::size_t{bytes()[3]} << 8 | bytes()[4]);
  };
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!whole() && Clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::string hello(reinterpret_cast<const char*>(bytes()), size());
  g_cancellable_cancel(cancel);
  close(pipe_fds[1]);
  while (!ended && Clock::now() < deadline + std::chrono::seconds(5)) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  g_object_unref(cancel);
  g_object_unref(tls);
  g_object_unref(base);
  g_object_unref(sent);
  g_object_unref(silent);
  EXPECT_TRUE(hello.size() > 5 && hello[0] == '\x16') << hello.size();
  return hello;
}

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
  // A whole client hello, then nothing more: each takes a handshake, two of
  // each peer at once.
  const auto hello = clientHello();
  std::vector<std::unique_ptr<RawConnection>> stalled;
  for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
    for (int i = 0; i < 2; ++i) {
      stalled.push_back(std::make_unique<RawConnection>(origin(*server), from));
      ASSERT_TRUE(stalled.back()->send(hello));
    }
  }
  // The first bytes of a client hello from many peers: they wait for the rest
  // without taking a handshake's place.
  std::vector<std::unique_ptr<RawConnection>> partial;
  for (int peer = 0; peer < 32; ++peer) {
    for (int i = 0; i < 2; ++i) {
      partial.push_back(
          std::make_unique<RawConnection>(origin(*server), "127.0.1." + std::to_string(peer + 1)));
      ASSERT_TRUE(partial.back()->send(hello.substr(0, 4)));
    }
  }
  auto ms = timedRequest(*server);
  std::printf("a request beside %zu stalled handshakes and %zu partial client hellos: %.0f ms\n",
              stalled.size(), partial.size(), ms);
  for (auto& connection : stalled) {
    auto closed = connection->msUntilClosed(30'000);
    EXPECT_TRUE(closed.has_value()) << "a stalled handshake ends well before the request time";
  }
}

}  // namespace
}  // namespace kivo::server::testing
