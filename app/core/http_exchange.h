#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "runtime/net/http_fetch.h"

namespace kivo {

// Bodies beyond this are refused without being held in memory first.
inline constexpr std::size_t kMaxReplyBytes = std::size_t{64} * 1024 * 1024;

struct HttpRequest {
  enum class Method { get, post };
  Method method = Method::get;
  std::string uri;
  std::optional<std::string> authorization;
  // Sent as "text/plain; charset=utf-8" when present.
  std::optional<std::string> body;
  // The whole exchange (sending and receiving the full reply) must end within this.
  std::optional<std::chrono::milliseconds> timeLimit;
  // Bodies beyond this are refused without being held in memory first.
  std::size_t maxBodyBytes = kMaxReplyBytes;
  // A session whose connections are kept for the next exchange; null gives the
  // exchange a session of its own.
  SoupSession* session = nullptr;
};

using HttpReply = net::FetchReply;
using HttpTimedOut = net::FetchTimedOut;
using HttpSocketFailure = net::FetchSocketFailure;
using HttpFailure = net::FetchFailure;
using HttpOutcome = net::FetchOutcome;

// Runs one exchange, on its own session and connection (closed when it ends) unless the
// request names a session. `done` is
// called exactly once, later, on the thread-default main context of the caller; at the
// time limit with HttpTimedOut, and the exchange is then cancelled and its connection closed.
void sendHttpRequest(const HttpRequest& request, std::function<void(HttpOutcome)> done);

}  // namespace kivo
