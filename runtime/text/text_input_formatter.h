#pragma once

#include <string>

namespace kivo::text {

// What a one-line text field holds while it is edited: the text (UTF-8) and the
// selection, whose ends are offsets in characters (code points) into the text.
// A plain cursor is a selection whose two ends are the same.
struct TextEditingValue {
  std::string text;
  int baseOffset = 0;
  int extentOffset = 0;

  friend bool operator==(const TextEditingValue&, const TextEditingValue&) = default;
};

// Rewrites what the user types: each time an edit by the user changes a field,
// the field hands the value before and after the edit and shows what this
// returns instead of the value after. Texts set by the program are not formatted.
class TextInputFormatter {
 public:
  virtual ~TextInputFormatter() = default;
  [[nodiscard]] virtual TextEditingValue formatEditUpdate(
      const TextEditingValue& oldValue, const TextEditingValue& newValue) const = 0;
};

}  // namespace kivo::text
