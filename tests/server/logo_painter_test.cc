/*
 * Checks the two halves of a drawn logo: the initials taken from a name and the PNG painted from
 * them.
 */
#include "server/logo_painter.h"

#include <gtest/gtest.h>

namespace kivo::server {
namespace {

TEST(LogoPainter, InitialsOfNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"Bloom & Branch Florist", "BB"},
      {"élan shoe gallery", "ÉS"},
      {"Bowl-O-Rama Lanes", "BL"},
      {"  Smokehouse 47", "S4"},
      {"Müller", "M"},
      {"&", ""},
  };
  for (const auto& [name, initials] : cases) {
    EXPECT_EQ(initialsOf(name), initials) << name;
  }
}

TEST(LogoPainter, PaintsAPngOfTheAskedSize) {
  auto png = paintLogo("ÉS", 0x1E88E5, 64);
  // 24 bytes cover the signature (8), the chunk's length and type (8), and width and height (8)
  // read below.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // Width and height in the IHDR chunk, big-endian.
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x40\0\0\0\x40", 8));
}

}  // namespace
}  // namespace kivo::server
