/*
 * Holds an HTTP reply as plain values, with status 200 unless set, and two UTF-8 content types.
 */
#pragma once

#include <string>
#include <string_view>

namespace kivo::server {

struct ApiReply {
  unsigned status = 200;
  std::string contentType;
  std::string body;
};

inline constexpr std::string_view kJsonType = "application/json; charset=utf-8";
inline constexpr std::string_view kTextType = "text/plain; charset=utf-8";

}  // namespace kivo::server
