#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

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
};

struct HttpReply {
  unsigned status = 0;
  std::optional<std::string> charset;
  // The body in the pieces it was read in: growing one buffer on the main loop would
  // copy a large reply over and over there. body() joins them, best off the loop.
  std::vector<std::string> chunks;

  [[nodiscard]] std::string body() const;
};
struct HttpTimedOut {};
// The connection could not be made or broke: refused, unreachable, name not resolved,
// reset or closed while sending or receiving.
struct HttpSocketFailure {
  std::string detail;
};
// Anything else: a secure-connection failure, a malformed reply, an oversized body,
// an address that is not an http(s) address.
struct HttpFailure {
  std::string detail;
};
using HttpOutcome = std::variant<HttpReply, HttpTimedOut, HttpSocketFailure, HttpFailure>;

// Runs one exchange on its own session and connection, closed when it ends. `done` is
// called exactly once, later, on the thread-default main context of the caller. At
// the time limit the exchange is cancelled and its connection closed.
void sendHttpRequest(const HttpRequest& request, std::function<void(HttpOutcome)> done);

}  // namespace kivo
