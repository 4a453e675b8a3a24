/*
 * Checks which API addresses are accepted: the https rows on whatever host, and plain http only
 * when the host is localhost or a loopback address, so a name that merely starts with localhost is
 * refused. An accepted address gives no value, a refused one gives the reason as text.
 */
#include <gtest/gtest.h>

#include "app/core/global_vars.h"

namespace kivo {
namespace {

TEST(ApiAddress, PlainHttpOnlyForThisComputer) {
  struct Case {
    const char* address;
    bool accepted;
  };
  const Case cases[] = {
      {"https://directory.example/kivo-api", true},
      {"HTTPS://directory.example:8443/kivo-api", true},
      {"http://127.0.0.1:8080/kivo-api", true},
      {"http://127.8.9.10/kivo-api", true},
      {"http://localhost:8080/kivo-api", true},
      {"http://[::1]:8080/kivo-api", true},
      {"http://directory.example/kivo-api", false},
      {"HTTP://directory.example/kivo-api", false},
      {"http://10.0.0.5/kivo-api", false},
      {"http://localhost.directory.example/kivo-api", false},
      {"http://[::ffff:10.0.0.5]/kivo-api", false},
      {"ftp://127.0.0.1/kivo-api", false},
      {"directory.example/kivo-api", false},
  };
  for (const Case& c : cases) {
    auto refusal = apiAddressRefusal(c.address);
    EXPECT_EQ(!refusal, c.accepted) << c.address << ": " << refusal.value_or("");
    if (refusal) {
      // The refusal has to quote the address exactly as it was passed in, including its letter
      // case.
      EXPECT_NE(refusal->find(c.address), std::string::npos) << *refusal;
    }
  }
  EXPECT_NE(apiAddressRefusal("http://10.0.0.5/kivo-api")->find("unencrypted"), std::string::npos);
}

}  // namespace
}  // namespace kivo
