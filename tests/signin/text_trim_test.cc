#include "app/core/text_trim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivo {
namespace {

TEST(TrimWhiteSpace, RemovesWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"   ", ""},
      {"admin", "admin"},
      {"  admin  ", "admin"},
      {"\t\r\n ad min \n", "ad min"},
      // No-break, ideographic and line separator spaces, the byte order mark and the
      // next-line control: what pasting brings along.
      {"\xC2\xA0"
       "admin"
       "\xE3\x80\x80",
       "admin"},
      {"\xEF\xBB\xBF"
       "p w"
       "\xE2\x80\xA8",
       "p w"},
      {"\xC2\x85"
       "x"
       "\xC2\x85",
       "x"},
      // Letters that are not white space stay, also when their bytes look alike.
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {" \xE2\x80\x8B ", "\xE2\x80\x8B"},  // a zero-width space is no white space
  };
  for (const Case& c : cases)
    EXPECT_EQ(trimWhiteSpace(c.in), c.out) << '"' << c.in << '"';
}

}  // namespace
}  // namespace kivo
