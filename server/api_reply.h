#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kivo::server {

struct ApiReply {
  ApiReply() = default;
  ApiReply(unsigned status, std::string contentType, std::string body)
      : status(status), contentType(std::move(contentType)), body(std::move(body)) {}

  unsigned status = 200;
  std::string contentType;
  std::string body;
  // Seconds, sent as Retry-After when there.
  std::optional<unsigned> retryAfter;
  // The body gzip-compressed, sent instead to a client that takes gzip; empty
  // when the reply has no compressed form.
  std::string gzipBody{};
};

// A reply shared by whoever sends or keeps it (the reply cache, each
// connection answered with it) instead of copied for each.
using SharedReply = std::shared_ptr<const ApiReply>;

inline constexpr std::string_view kJsonType = "application/json; charset=utf-8";
inline constexpr std::string_view kTextType = "text/plain; charset=utf-8";

}  // namespace kivo::server
