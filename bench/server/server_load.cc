// Load on a live kivo_server over loopback: N overview requests from C
// concurrent clients, each request on a connection of its own as the app
// makes them. Prints requests per second and latency percentiles, and the
// server's open descriptors and resident memory at each fifth of the run;
// exits non-zero when any request fails. `--file-limit` starts the server
// with that limit of open files (a system service gets 1,024 by default).
//   server_load [--requests 2000] [--clients 8] [--demo-size N] [--path P] [--file-limit F]
#include <glib.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/server/client_threads.h"
#include "bench/server/command_line.h"
#include "tests/server/server_process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kGiveUpAfterFailures = 16;

struct Settings {
  int requests;
  int clients;
  std::string demoSize;
  std::string path;
  std::optional<rlim_t> fileLimit;
};

Settings parse(int argc, char** argv) {
  kivo::bench::CommandLine line(argc, argv);
  Settings settings{line.number("--requests", 2000), line.number("--clients", 8),
                    line.text("--demo-size", ""),
                    line.text("--path", "/businessdata/overview/types"), std::nullopt};
  if (auto limit = line.value("--file-limit")) {
    settings.fileLimit = std::strtoul(limit->c_str(), nullptr, 10);
  }
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  auto settings = parse(argc, argv);
  std::vector<std::string> args{"--demo"};
  if (!settings.demoSize.empty()) {
    args = {"--demo-size", settings.demoSize};
  }
  kivo::server::testing::ServerProcess server({args, {{"KIVO_DEMO_PASSWORD", "load"}}, {}},
                                              settings.fileLimit);
  auto url = server.apiAddress() + settings.path;

  std::atomic<int> failures = 0;
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(settings.clients));
  kivo::bench::ClientThreads clients(
      settings.requests, settings.clients, failures, kGiveUpAfterFailures, [&](int c, int) {
        auto begin = Clock::now();
        SoupSession* session = soup_session_new_with_options("timeout", 20, nullptr);
        SoupMessage* msg = soup_message_new("GET", url.c_str());
        GBytes* body = soup_session_send_and_read(session, msg, nullptr, nullptr);
        bool answered =
            body != nullptr && soup_message_get_status(msg) == 200 && g_bytes_get_size(body) != 0;
        if (body != nullptr) {
          g_bytes_unref(body);
        }
        g_object_unref(msg);
        g_object_unref(session);
        latencies[static_cast<std::size_t>(c)].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        return answered;
      });
  // The server's descriptors and memory as each fifth of the requests is
  // reached, read from here while the clients run.
  std::string resources;
  auto sample = [&](int done) {
    char line[96];
    std::snprintf(line, sizeof line, "  %d requests: %zu descriptors, %.1f MB resident\n", done,
                  server.openDescriptors(), server.residentMb());
    resources += line;
  };
  sample(0);
  for (int fifth = 1; fifth <= 5; ++fifth) {
    int mark = settings.requests * fifth / 5;
    while (clients.taken() < mark && !clients.allFinished()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    sample(std::min(clients.taken(), settings.requests));
  }
  double seconds = clients.join();

  std::vector<double> all;
  for (const auto& list : latencies) {
    all.insert(all.end(), list.begin(), list.end());
  }
  std::sort(all.begin(), all.end());
  auto percentile = [&](double p) {
    return all.empty()
               ? 0.0
               : all[std::min(all.size() - 1,
                              static_cast<std::size_t>(p * static_cast<double>(all.size())))];
  };
  std::printf(
      "%zu requests of %s from %d clients in %.2f s: %.0f requests/s, "
      "latency p50 %.1f ms, p99 %.1f ms, max %.1f ms, %d failed\n",
      all.size(), settings.path.c_str(), settings.clients, seconds,
      static_cast<double>(all.size()) / seconds, percentile(0.50), percentile(0.99),
      all.empty() ? 0.0 : all.back(), failures.load());
  std::printf("server:\n%s", resources.c_str());
  return failures == 0 && static_cast<int>(all.size()) == settings.requests ? 0 : 1;
}
