/*
 * Decodes reply bytes with a named charset or with none and compares the result with the expected
 * UTF-8 text, or expects a std::runtime_error.
 */
#include "app/core/reply_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kivo {
namespace {

struct DecodeCase {
  const char* name;
  std::string bytes;
  // Nothing here stands for a reply that names no charset, where the bytes decide. A name that is
  // not known is an error instead.
  std::optional<std::string_view> charset;
  std::optional<std::string> text;  // nothing: decoding fails
};

class ReplyText : public testing::TestWithParam<DecodeCase> {};

TEST_P(ReplyText, Decodes) {
  const DecodeCase& c = GetParam();
  // Tests whether a text is expected at all, not whether it is empty: NoCharsetEmpty expects ""
  // and takes this branch.
  if (c.text) {
    EXPECT_EQ(decodeReplyText(c.bytes, c.charset), *c.text);
  } else {
    EXPECT_THROW(decodeReplyText(c.bytes, c.charset), std::runtime_error);
  }
}

// The UTF-16 bytes are given with their length of 4, since a plain literal would end at the first
// zero byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyText,
    testing::Values(
        DecodeCase{"NoCharsetValidUtf8StaysUtf8", "Caf\xC3\xA9", std::nullopt, "Caf\xC3\xA9"},
        DecodeCase{"NoCharsetInvalidUtf8IsLatin1", "Caf\xE9", std::nullopt, "Caf\xC3\xA9"},
        DecodeCase{"NoCharsetEmpty", "", std::nullopt, ""},
        DecodeCase{"NamedUtf8AnyCase", "Caf\xC3\xA9", "UTF-8", "Caf\xC3\xA9"},
        DecodeCase{"NamedUtf8WithoutDash", "Caf\xC3\xA9", "utf8", "Caf\xC3\xA9"},
        DecodeCase{"NamedUtf8ButInvalid", "Caf\xE9", "utf-8", std::nullopt},
        // Named Latin-1 wins even over bytes that happen to be valid UTF-8.
        DecodeCase{"NamedLatin1", "Caf\xC3\xA9", "ISO-8859-1", "Caf\xC3\x83\xC2\xA9"},
        DecodeCase{"NamedUtf16", std::string("C\0a\0", 4), "UTF-16LE", "Ca"},
        DecodeCase{"UnknownCharset", "abc", "no-such-charset", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivo
