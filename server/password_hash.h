#pragma once

#include <optional>
#include <string>

namespace kivo::server {

// Argon2id password hashes in libsodium's self-describing text form. Both
// calls take a noticeable time and memory by design; the server runs the
// check off the main loop.
std::string hashPassword(const std::string& password);
bool passwordMatches(const std::string& hash, const std::string& password);
// Without a stored hash (an unknown user) the same work is spent on a stand-in
// hash, so that the time taken does not tell which user names exist.
bool passwordMatches(const std::optional<std::string>& hash, const std::string& password);

}  // namespace kivo::server
