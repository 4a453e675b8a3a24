#pragma once

#include <string>

namespace kivo::server {

// Argon2id password hashes in libsodium's self-describing text form. Both
// calls take a noticeable time and memory by design; the server runs the
// check off the main loop.
std::string hashPassword(const std::string& password);
bool passwordMatches(const std::string& hash, const std::string& password);

}  // namespace kivo::server
