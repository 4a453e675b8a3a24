#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace kivo::bench {

// Requests numbered 0 to count - 1 shared out among client threads: each
// thread takes the next number and sends that request, until every number is
// taken or `failures` has reached `giveUpAfter`, so that a server that
// stopped answering is not waited for request by request. `send(client, i)`
// is false for a request that failed; it runs on client thread `client`.
class ClientThreads {
 public:
  using Send = std::function<bool(int client, int request)>;

  ClientThreads(int count, int clients, std::atomic<int>& failures, int giveUpAfter, Send send)
      : send_(std::move(send)) {
    threads_.reserve(static_cast<std::size_t>(clients));
    for (int c = 0; c < clients; ++c) {
      threads_.emplace_back([this, c, count, giveUpAfter, &failures] {
        for (int i = next_++; i < count && failures < giveUpAfter; i = next_++) {
          if (!send_(c, i)) {
            ++failures;
          }
        }
        ++finished_;
      });
    }
  }
  ~ClientThreads() { join(); }
  ClientThreads(const ClientThreads&) = delete;
  ClientThreads& operator=(const ClientThreads&) = delete;

  // Waits for every client; the seconds from the start to the last one's end.
  double join() {
    for (auto& thread : threads_) {
      if (thread.joinable()) {
        thread.join();
      }
    }
    if (!seconds_) {
      seconds_ = std::chrono::duration<double>(Clock::now() - started_).count();
    }
    return *seconds_;
  }

  // How many numbers the clients have taken so far (past the count at the end).
  int taken() const { return next_.load(); }
  bool allFinished() const { return finished_.load() == static_cast<int>(threads_.size()); }

 private:
  using Clock = std::chrono::steady_clock;

  Send send_;
  Clock::time_point started_ = Clock::now();
  std::atomic<int> next_ = 0;
  std::atomic<int> finished_ = 0;
  std::optional<double> seconds_;
  std::vector<std::thread> threads_;
};

}  // namespace kivo::bench
