#pragma once

#include <string>

namespace kivo::server {

// The initials of a business name: the first letter or digit of its first
// two words, upper-cased ("Bloom & Branch" gives "BB", "Élan" gives "É").
std::string initialsOf(const std::string& name);

// A demo logo: the initials in white on a rounded square of the given
// colour (0xRRGGBB), as PNG bytes of `size` by `size` pixels.
std::string paintLogo(const std::string& initials, unsigned colour, int size = 128);

}  // namespace kivo::server
