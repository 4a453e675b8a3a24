#pragma once

#include <string>
#include <string_view>

#include "runtime/text/text_input_formatter.h"

namespace kivo {

// The contact phone field's formatter: the digits typed, at most ten, shown as
// "(123) 456-7890" while they are typed, with the cursor at the end. A complete
// number is therefore exactly 14 characters long, which the business form checks.
class PhoneFormatter : public text::TextInputFormatter {
 public:
  // An edit that leaves the cursor at the very start (the field emptied, or its
  // first character deleted from just behind it) is shown as it is, unformatted.
  [[nodiscard]] text::TextEditingValue formatEditUpdate(
      const text::TextEditingValue& oldValue,
      const text::TextEditingValue& newValue) const override;
};

// The ASCII digits of `value`, the first ten of them grouped as "(123) 456-7890",
// as far as there are digits; the empty text when there are none.
std::string phoneFormat(std::string_view value);

}  // namespace kivo
