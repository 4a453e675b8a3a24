/*
 * Checks that a token verifies under the key that signed it, that its payload can be read without
 * that key, and that forged, altered or expired tokens yield no claims. The time is passed in as a
 * number, so no test depends on the clock. Forgeries are built by cutting a good token at its dots
 * and joining the pieces with newly encoded JSON.
 */
#include "server/token_signer.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace kivo::server {
namespace {

constexpr std::int64_t kNow = 1'700'000'000;

// Turns GLib's standard base64 into the URL form without padding: "a" encodes to "YQ==" and ends
// as "YQ". The buffer is copied into a string before it is freed.
std::string base64url(const std::string& text) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  std::string out = encoded;
  g_free(encoded);
  for (auto& c : out) {
    c = c == '+' ? '-' : c == '/' ? '_' : c;
  }
  while (!out.empty() && out.back() == '=') {
    out.pop_back();
  }
  return out;
}

TEST(TokenSigner, RoundTripAndPayload) {
  TokenSigner signer(std::string(32, 'k'));
  auto token = signer.sign("admin", kNow, kNow + 60);
  auto claims = signer.verify(token, kNow);
  ASSERT_TRUE(claims.has_value());
  EXPECT_EQ(claims->username, "admin");
  EXPECT_EQ(claims->issuedAt, kNow);
  // The payload is plain JSON that the client decodes without the key.
  auto payload = token.substr(token.find('.') + 1);
  payload = payload.substr(0, payload.find('.'));
  // Compares the exact text, so key order and the absence of spaces count as well as the values.
  EXPECT_EQ(payload, base64url(R"({"username":"admin","iat":1700000000,"exp":1700000060})"));
}

TEST(TokenSigner, RefusesForgedExpiredAndAlteredTokens) {
  TokenSigner signer(std::string(32, 'k'));
  TokenSigner other(std::string(32, 'x'));
  auto good = signer.sign("admin", kNow, kNow + 60);
  auto header = good.substr(0, good.find('.'));
  auto signature = good.substr(good.rfind('.') + 1);

  // Keeps the good token's header and signature around another payload. Its exp lies far ahead, so
  // expiry can't be what gets it refused.
  auto tampered =
      header + "." + base64url(R"({"username":"root","iat":1,"exp":9999999999})") + "." + signature;
  auto unsigned_ = base64url(R"({"alg":"none","typ":"JWT"})") + "." +
                   base64url(R"({"username":"admin","exp":9999999999})") + ".";
  const std::string refused[] = {
      other.sign("admin", kNow, kNow + 60),  // another key
      tampered,
      unsigned_,
      good + ".x",
      good.substr(0, good.size() - 2),
      "",
      "not-a-token",
  };
  for (const auto& token : refused) {
    EXPECT_FALSE(signer.verify(token, kNow).has_value()) << token;
  }
  // The last character of a 32-byte signature carries four bits and two
  // spare ones; the same bits spelt with other spare bits are not our text.
  const std::string base64Alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  auto respelt = good;
  // XOR with 1 flips the lowest of the character's six bits, a spare one: 'A' (0) becomes 'B' (1),
  // 'B' becomes 'A'. A lenient decoder would read the same signature bytes from both.
  respelt.back() = base64Alphabet[base64Alphabet.find(good.back()) ^ 1];
  EXPECT_FALSE(signer.verify(respelt, kNow).has_value()) << respelt;
  // The exp second itself is already too late; with a 60-second life, second 59 is the last that
  // counts.
  EXPECT_FALSE(signer.verify(good, kNow + 60).has_value()) << "expired at exp";
  EXPECT_TRUE(signer.verify(good, kNow + 59).has_value());
}

}  // namespace
}  // namespace kivo::server
