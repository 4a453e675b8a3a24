// Decoding and grouping the largest replies the client expects (10,000 businesses
// with 20,000 listings), how long the main loop is held up while such a reply
// is fetched and decoded, and the resident memory once both overviews are
// loaded (run that one alone: --benchmark_filter=Resident).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "app/core/api_logic.h"
#include "app/core/async_calls.h"
#include "app/core/reply_text.h"
#include "bench/process_memory.h"
#include "tests/api/sample_replies.h"
#include "tests/api/test_server.h"

namespace kivo {
namespace {

using kivo::bench::residentMb;

constexpr int kBusinesses = 10000;
constexpr int kListingsEach = 2;

const std::string& jobsReply() {
  static const std::string text = test::sampleBusinessArray(kBusinesses, kListingsEach);
  return text;
}

const std::string& typesReply() {
  static const std::string text = test::sampleBusinessesOverview(kBusinesses, kListingsEach);
  return text;
}

void BM_ReadJobsOverview(benchmark::State& state) {
  jobsReply();
  for (auto _ : state)
    benchmark::DoNotOptimize(readJobsOverview(jobsReply()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * jobsReply().size()));
}
BENCHMARK(BM_ReadJobsOverview)->Unit(benchmark::kMillisecond);

void BM_ReadBusinessesOverview(benchmark::State& state) {
  typesReply();
  for (auto _ : state)
    benchmark::DoNotOptimize(readBusinessesOverview(typesReply()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * typesReply().size()));
}
BENCHMARK(BM_ReadBusinessesOverview)->Unit(benchmark::kMillisecond);

// What the main loop pays when a screen drops a large result (it is freed where the
// last owner lets go of it).
void BM_FreeJobsOverview(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto groups = std::make_unique<JobsByType>(readJobsOverview(jobsReply()));
    state.ResumeTiming();
    groups.reset();
  }
}
BENCHMARK(BM_FreeJobsOverview)->Unit(benchmark::kMillisecond);

void BM_DecodeReplyText(benchmark::State& state) {
  jobsReply();
  for (auto _ : state)
    benchmark::DoNotOptimize(decodeReplyText(jobsReply(), std::nullopt));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * jobsReply().size()));
}
BENCHMARK(BM_DecodeReplyText)->Unit(benchmark::kMillisecond);

// Both overviews decoded on the worker as the client decodes them, and kept:
// the process's resident memory then, the replies' text included.
void BM_ResidentWithBothOverviewsLoaded(benchmark::State& state) {
  const double replies =
      static_cast<double>(typesReply().size() + jobsReply().size()) / (1024.0 * 1024.0);
  for (auto _ : state) {
    BusinessesByType types;
    JobsByType jobs;
    int done = 0;
    runOnWorker([&] { types = readBusinessesOverview(typesReply()); }, [&] { ++done; });
    runOnWorker([&] { jobs = readJobsOverview(jobsReply()); }, [&] { ++done; });
    test::runUntil([&] { return done == 2; }, std::chrono::seconds(60));
    state.counters["resident_mb"] = residentMb();
    state.counters["replies_mb"] = replies;
  }
}
BENCHMARK(BM_ResidentWithBothOverviewsLoaded)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

using Clock = std::chrono::steady_clock;

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Records the longest time between two turns of the main loop while it is attached,
// as wall time and as the CPU time the loop's thread spent in between (which leaves
// out the time the thread waited for a core on a busy machine).
class LoopProbe {
 public:
  LoopProbe() : tick_(g_timeout_add(1, &LoopProbe::onTick, this)) {}
  ~LoopProbe() { g_source_remove(tick_); }
  LoopProbe(const LoopProbe&) = delete;
  LoopProbe& operator=(const LoopProbe&) = delete;
  [[nodiscard]] double longestMs() const { return longestMs_; }
  [[nodiscard]] double longestCpuMs() const { return longestCpuMs_; }

 private:
  static gboolean onTick(gpointer data) {
    auto* self = static_cast<LoopProbe*>(data);
    auto now = Clock::now();
    self->longestMs_ = std::max(
        self->longestMs_, std::chrono::duration<double, std::milli>(now - self->last_).count());
    self->last_ = now;
    double cpu = threadCpuMs();
    self->longestCpuMs_ = std::max(self->longestCpuMs_, cpu - self->lastCpu_);
    self->lastCpu_ = cpu;
    return G_SOURCE_CONTINUE;
  }

  guint tick_;
  Clock::time_point last_ = Clock::now();
  double longestMs_ = 0;
  double lastCpu_ = threadCpuMs();
  double longestCpuMs_ = 0;
};

// A loopback server on a thread and main context of its own, so that its work (it
// copies the whole reply into fresh memory) does not count as the client's.
class ServerThread {
 public:
  explicit ServerThread(std::string reply)
      : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    std::promise<std::string> address;
    auto ready = address.get_future();
    thread_ = std::thread([this, &address, reply = std::move(reply)]() mutable {
      g_main_context_push_thread_default(context_);
      {
        test::TestServer server;
        server.setReply({.body = std::move(reply)});
        address.set_value(server.apiAddress());
        g_main_loop_run(loop_);
      }
      g_main_context_pop_thread_default(context_);
    });
    apiAddress_ = ready.get();
  }
  ~ServerThread() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;
  [[nodiscard]] const std::string& apiAddress() const { return apiAddress_; }

 private:
  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
  std::string apiAddress_;
};

// The whole fetch of the jobs overview from a loopback server; the counters are the
// longest time between two turns of the main loop while it runs.
void BM_MainLoopLongestBlockDuringJobsFetch(benchmark::State& state) {
  ServerThread server(jobsReply());
  ApiClient client(ApiContext{server.apiAddress(), nullptr, std::chrono::seconds(60)});
  double longestMs = 0;
  double longestCpuMs = 0;
  for (auto _ : state) {
    auto request = client.fetchBusinessDataOverviewJobs(std::nullopt, std::nullopt);
    LoopProbe probe;
    test::runUntil([&] { return request->state() != RequestState::pending; },
                   std::chrono::seconds(60));
    if (request->state() != RequestState::data)
      state.SkipWithError("the fetch did not give data");
    longestMs = std::max(longestMs, probe.longestMs());
    longestCpuMs = std::max(longestCpuMs, probe.longestCpuMs());
  }
  state.counters["longest_block_ms"] = longestMs;
  state.counters["longest_block_cpu_ms"] = longestCpuMs;
}
BENCHMARK(BM_MainLoopLongestBlockDuringJobsFetch)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// The same probe on an idle loop for as long: what the machine's load alone costs.
void BM_MainLoopLongestBlockIdle(benchmark::State& state) {
  double longestMs = 0;
  double longestCpuMs = 0;
  for (auto _ : state) {
    LoopProbe probe;
    test::runFor(std::chrono::milliseconds(500));
    longestMs = std::max(longestMs, probe.longestMs());
    longestCpuMs = std::max(longestCpuMs, probe.longestCpuMs());
  }
  state.counters["longest_block_ms"] = longestMs;
  state.counters["longest_block_cpu_ms"] = longestCpuMs;
}
BENCHMARK(BM_MainLoopLongestBlockIdle)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
}  // namespace kivo

BENCHMARK_MAIN();
