/*
 * Builds the grouping anew from the digits alone instead of patching the earlier text, so
 * punctuation left by the previous edit is dropped first.
 */
#include "app/core/phone_formatter.h"

namespace kivo {

namespace {

constexpr std::size_t kMaxDigits = 10;

}  // namespace

text::TextEditingValue PhoneFormatter::formatEditUpdate(
    const text::TextEditingValue& /*oldValue*/, const text::TextEditingValue& newValue) const {
  if (newValue.baseOffset == 0)
    return newValue;
  std::string formatted = phoneFormat(newValue.text);
  // All ASCII: its length in bytes is its length in characters.
  const int end = static_cast<int>(formatted.size());
  return {std::move(formatted), end, end};
}

std::string phoneFormat(std::string_view value) {
  std::string digits;
  for (char c : value) {
    if (c >= '0' && c <= '9' && digits.size() < kMaxDigits)
      digits += c;
  }
  if (digits.empty())
    return {};
  std::string text = "(" + digits.substr(0, 3);
  // Punctuation comes only with the digit after it: "123" gives "(123", "1234" gives "(123) 4" and
  // "1234567" gives "(123) 456-7".
  if (digits.size() >= 4)
    text += ") " + digits.substr(3, 3);
  if (digits.size() >= 7)
    text += "-" + digits.substr(6, 4);
  return text;
}

}  // namespace kivo
