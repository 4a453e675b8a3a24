/*
 * Makes salted password hashes with libsodium and checks passwords against them, with a missing
 * hash answered by a full check that always ends in false.
 */
#include "server/password_hash.h"

#include <sodium.h>

#include <stdexcept>

namespace kivo::server {

std::string hashPassword(const std::string& password) {
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("out of memory while hashing a password");
  }
  // libsodium ends the text with a NUL, so the array converts to a string that stops there.
  return hash;
}

bool passwordMatches(const std::string& hash, const std::string& password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool passwordMatches(const std::optional<std::string>& hash, const std::string& password) {
  if (hash) {
    return passwordMatches(*hash, password);
  }
  // Made once, of random bytes nobody knows, with the same parameters as
  // every stored hash.
  static const std::string standIn = [] {
    std::string secret(32, '\0');
    randombytes_buf(secret.data(), secret.size());
    return hashPassword(secret);
  }();
  // `standIn` is a plain string, so this picks the first overload and does not recurse; the result
  // is dropped, as only the work counts.
  passwordMatches(standIn, password);
  return false;
}

}  // namespace kivo::server
