/*
 * Runs tables of passwords and user names through passwordProblem and userNameProblem, where an
 * empty result means the value is usable.
 */
#include "server/account_rules.h"

#include <gtest/gtest.h>

namespace kivo::server {
namespace {

TEST(AccountRules, PasswordsTheSignInCannotSendAreNamed) {
  struct Case {
    std::string password;
    bool usable;
  };
  // Lengths from 8 to 200 characters pass. The explicit length 10 keeps the text behind the NUL;
  // without it the string would end at "nul" and fail for being short.
  const Case cases[] = {
      {"s3cret-pw", true},
      {"in side!", true},
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
       true},  // eight characters in sixteen bytes
      {"seven77", false},
      {std::string(200, 'x'), true},
      {std::string(201, 'x'), false},
      {"", false},
      {std::string("nul\0inside", 10), false},
      {"\xff\xfe", false},
      {" lead", false},
      {"trail\n", false},
      {"\u00a0nbsp", false},
      {"next line\u0085", false},
      {"\ufeffbom", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!passwordProblem(c.password).has_value(), c.usable) << c.password;
  }
}

TEST(AccountRules, UserNamesTheSignInCannotSendAreNamed) {
  struct Case {
    std::string name;
    bool usable;
  };
  // Up to 64 characters pass. A blank inside a name is fine, but not at either end.
  const Case cases[] = {
      {"admin", true}, {"Ann Lee", true}, {std::string(64, 'a'), true},
      {"", false},     {" admin", false}, {"admin\u3000", false},
      {"a\tb", false}, {"\xc3", false},   {std::string(65, 'a'), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!userNameProblem(c.name).has_value(), c.usable) << c.name;
  }
}

}  // namespace
}  // namespace kivo::server
