/*
 * Issues and checks tokens of three base64url parts joined by dots: header, payload, and a MAC
 * over the first two as text. sign builds the parts and verify takes them apart, both computing
 * the signature through mac with the same key. verify compares the signature before it parses any
 * JSON, and looks at the claims last. No record of issued tokens is kept: the answer depends on
 * the token's text, the key and the time passed in.
 */
#include "server/token_signer.h"

#include <glib.h>
#include <sodium.h>

#include <nlohmann/json.hpp>
#include <vector>

namespace kivo::server {
namespace {

// Standard base64 with "+" and "/" replaced and the padding dropped: the bytes FB FF encode to
// "+/8=" and come out as "-_8".
std::string base64url(std::string_view bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string text(encoded);
  g_free(encoded);
  for (auto& c : text) {
    c = c == '+' ? '-' : c == '/' ? '_' : c;
  }
  while (!text.empty() && text.back() == '=') {
    text.pop_back();
  }
  return text;
}

// g_base64_decode skips characters outside its alphabet, so a stray one, "=" included, is refused
// here before decoding.
std::optional<std::string> unbase64url(std::string_view text) {
  std::string standard;
  for (char c : text) {
    if (g_ascii_isalnum(c)) {
      standard += c;
    } else if (c == '-') {
      standard += '+';
    } else if (c == '_') {
      standard += '/';
    } else {
      return std::nullopt;
    }
  }
  // Four characters carry three bytes; a single one left over holds six bits, too few for a byte.
  if (standard.size() % 4 == 1) {
    return std::nullopt;
  }
  // Restores the padding: 6 characters get two signs, 7 get one, and for 8 the outer remainder
  // turns 4 into 0.
  standard.append((4 - standard.size() % 4) % 4, '=');
  gsize length = 0;
  guchar* decoded = g_base64_decode(standard.c_str(), &length);
  std::string bytes(reinterpret_cast<char*>(decoded), length);
  g_free(decoded);
  return bytes;
}

// Empty pieces are kept, so "a..b" gives three parts and an empty token gives one. The parts are
// views into `token` and last no longer than its text.
std::vector<std::string_view> splitDots(std::string_view token) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto dot = token.find('.', start);
    parts.push_back(token.substr(start, dot - start));
    if (dot == std::string_view::npos) {
      return parts;
    }
    start = dot + 1;
  }
}

constexpr std::string_view kHeader = R"({"alg":"HS256","typ":"JWT"})";

}  // namespace

std::string TokenSigner::mac(std::string_view signedPart) const {
  GHmac* hmac =
      g_hmac_new(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key_.data()), key_.size());
  g_hmac_update(hmac, reinterpret_cast<const guchar*>(signedPart.data()),
                static_cast<gssize>(signedPart.size()));
  std::string digest(32, '\0');
  gsize length = digest.size();
  g_hmac_get_digest(hmac, reinterpret_cast<guint8*>(digest.data()), &length);
  g_hmac_unref(hmac);
  return digest;
}

std::string TokenSigner::sign(const std::string& username, std::int64_t issuedAt,
                              std::int64_t expiresAt) const {
  nlohmann::ordered_json payload;
  payload["username"] = username;
  payload["iat"] = issuedAt;
  payload["exp"] = expiresAt;
  auto signedPart = base64url(kHeader) + "." + base64url(payload.dump());
  return signedPart + "." + base64url(mac(signedPart));
}

std::optional<TokenSigner::Claims> TokenSigner::verify(std::string_view token,
                                                       std::int64_t now) const {
  auto parts = splitDots(token);
  if (parts.size() != 3) {
    return std::nullopt;
  }
  // The signature is compared as the text we issue: base64url leaves spare
  // bits in its last character, so decoding first would let four spellings
  // of one signature through, and a token changed in transit would pass.
  auto expected = base64url(mac(token.substr(0, parts[0].size() + 1 + parts[1].size())));
  // The sizes must agree first, since sodium_memcmp reads the same number of bytes from both
  // sides. Its running time does not depend on where they differ.
  if (parts[2].size() != expected.size() ||
      sodium_memcmp(parts[2].data(), expected.data(), expected.size()) != 0) {
    return std::nullopt;
  }
  // The signature holds, so header and payload are ours; still refuse any
  // algorithm but the one we sign with.
  auto header = unbase64url(parts[0]);
  auto payloadText = unbase64url(parts[1]);
  if (!header || !payloadText) {
    return std::nullopt;
  }
  // With exceptions turned off, unparsable text gives a discarded value, which is_object() refuses
  // below.
  auto headerJson = nlohmann::json::parse(*header, nullptr, false);
  auto payload = nlohmann::json::parse(*payloadText, nullptr, false);
  if (!headerJson.is_object() || headerJson.value("alg", "") != "HS256" || !payload.is_object()) {
    return std::nullopt;
  }
  auto exp = payload.find("exp");
  auto iat = payload.find("iat");
  auto username = payload.find("username");
  // A token has expired in the very second of "exp": with 1000 it passes at 999 and fails at 1000.
  if (exp == payload.end() || !exp->is_number_integer() || exp->get<std::int64_t>() <= now ||
      iat == payload.end() || !iat->is_number_integer() || username == payload.end() ||
      !username->is_string()) {
    return std::nullopt;
  }
  return Claims{username->get<std::string>(), iat->get<std::int64_t>()};
}

}  // namespace kivo::server
