#pragma once

#include <string>
#include <string_view>

namespace kivo {

// `text` (UTF-8) without the white space at its start and end, as Unicode counts
// white space (spaces of every width, line and paragraph breaks, tabs, the byte
// order mark); white space inside is kept. Invalid UTF-8 is returned unchanged.
std::string trimWhiteSpace(std::string_view text);

}  // namespace kivo
