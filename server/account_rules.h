#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kivo::server {

// The longest user name or password a sign-in body may carry, in characters.
inline constexpr std::size_t kMaxSignInCharacters = 200;

// Why an administrator's name or password could never be used to sign in,
// or nothing when it can. The sign-in screen sends both without white space
// at either end and within kMaxSignInCharacters, so an account stored
// otherwise would be locked out from the start.
std::optional<std::string> userNameProblem(std::string_view name);
std::optional<std::string> passwordProblem(std::string_view password);

}  // namespace kivo::server
