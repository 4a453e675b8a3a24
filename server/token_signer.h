#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivo::server {

// JSON Web Tokens signed with HMAC-SHA256 ("HS256"). The payload carries the
// administrator's "username", the issue time "iat" and the expiry "exp"
// (seconds since the epoch).
class TokenSigner {
 public:
  explicit TokenSigner(std::string key) : key_(std::move(key)) {}

  std::string sign(const std::string& username, std::int64_t issuedAt,
                   std::int64_t expiresAt) const;

  struct Claims {
    std::string username;
    std::int64_t issuedAt = 0;
  };
  // What a token whose header, signature and expiry hold at `now` says;
  // nothing for a forged, altered, malformed or expired one.
  std::optional<Claims> verify(std::string_view token, std::int64_t now) const;

 private:
  std::string mac(std::string_view signedPart) const;

  std::string key_;
};

}  // namespace kivo::server
