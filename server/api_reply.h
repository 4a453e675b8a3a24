#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kivo::server {

struct ApiReply {
  unsigned status = 200;
  std::string contentType;
  std::string body;
};

// A reply shared by whoever sends or keeps it (the reply cache, each
// connection answered with it) instead of copied for each.
using SharedReply = std::shared_ptr<const ApiReply>;

inline constexpr std::string_view kJsonType = "application/json; charset=utf-8";
inline constexpr std::string_view kTextType = "text/plain; charset=utf-8";

}  // namespace kivo::server
