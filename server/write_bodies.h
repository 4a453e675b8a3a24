#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/records.h"

namespace kivo::server {

// Bodies larger than this are refused before they are read to the end.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{1024} * 1024;
// A sign-in body holds a name and a password of bounded length, and is read
// before anyone is signed in.
inline constexpr std::size_t kMaxSignInBodyBytes = 4096;

// Each reader checks one write body completely. On success it fills `out`
// and returns nothing; otherwise it returns the short text of the 400 reply
// and `out` must not be used.
using BodyError = std::optional<std::string>;

// The "id" of a business body is ignored on create (the client sends 0).
BodyError readBusinessBody(std::string_view body, Business& out);
// A listing body's "id" may be missing or null (a new listing); then out.id is 0.
BodyError readListingBody(std::string_view body, Listing& out);
BodyError readDeleteBody(std::string_view body, std::int64_t& id);

struct SignInBody {
  std::string username;
  std::string password;
};
BodyError readSignInBody(std::string_view body, SignInBody& out);

}  // namespace kivo::server
