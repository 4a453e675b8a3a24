/*
 * Wraps chosen payloads in a fixed header and signature and checks which of the resulting texts
 * usernameFromJwt takes a name from. As the other two parts stay the same, a result depends on the
 * payload text and on the number of parts.
 */
#include "app/core/jwt_payload.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

constexpr std::string_view kHeader = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9";

// The payload goes in as given, already encoded, so a case can carry padding or the wrong
// alphabet. An empty one leaves two dots side by side, which is still three parts.
std::string token(std::string_view payload) {
  return std::string(kHeader) + "." + std::string(payload) + ".c2lnbmF0dXJl";
}

TEST(JwtPayload, ReadsTheUsername) {
  // {"username":"admin","iat":1}
  EXPECT_EQ(usernameFromJwt(token("eyJ1c2VybmFtZSI6ImFkbWluIiwiaWF0IjoxfQ")), "admin");
  // {"username":"Zoë~?>"}: needs the url alphabet ("-") and no padding.
  EXPECT_EQ(usernameFromJwt(token("eyJ1c2VybmFtZSI6Ilpvw6t-Pz4ifQ")), "Zo\xC3\xAB~?>");
}

// The padded, two-part and four-part cases carry the payload that reads as "admin" above, so it is
// their form that refuses them, not their JSON.
TEST(JwtPayload, GivesNoNameForAnythingElse) {
  for (const std::string& text : {
           token("eyJuYW1lIjoiYWRtaW4ifQ"),                    // {"name":"admin"}
           token("eyJ1c2VybmFtZSI6N30"),                       // {"username":7}
           token("WyJ1c2VybmFtZSJd"),                          // ["username"]
           token("bm90IGpzb24"),                               // not json
           token("eyJ1c2VybmFtZSI6ImEifXg"),                   // {"username":"a"}x
           token("eyJ1c2VybmFtZSI6ImFkbWluIiwiaWF0IjoxfQ=="),  // padded
           token("eyJ1c2VybmFtZSI6Ilpvw6t+Pz4ifQ"),            // standard alphabet
           token("e"),                                         // impossible length
           token(""),
           std::string(kHeader) + ".eyJ1c2VybmFtZSI6ImFkbWluIiwiaWF0IjoxfQ",  // two parts
           token("eyJ1c2VybmFtZSI6ImFkbWluIiwiaWF0IjoxfQ") + ".more",         // four parts
           std::string("Error: Invalid credentials"),
           std::string(),
       }) {
    EXPECT_FALSE(usernameFromJwt(text)) << text;
  }
}

}  // namespace
}  // namespace kivo
