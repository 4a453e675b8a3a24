#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kivo::text {

// Characters as a reader sees them (grapheme clusters): a letter with its
// combining accents, an emoji with its skin-tone modifier or its joined parts,
// a flag made of two regional indicators each count as one. Limits, counters
// and length checks of text fields count these, never bytes or code points.
// Invalid UTF-8 is counted with each bad byte as one character.
std::size_t countGraphemes(std::string_view utf8);

// The longest start of `inserted` that, put between `before` and `after`,
// keeps the whole text at `maxGraphemes` or fewer; it ends on a character
// boundary of `inserted`, so an accent is never split from its letter.
std::string_view fittingInsertion(std::string_view before, std::string_view inserted,
                                  std::string_view after, std::size_t maxGraphemes);

}  // namespace kivo::text
