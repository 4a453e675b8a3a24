#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace kivo::image {

// What a picture from the network may cost before and while it is decoded.
struct DecodeBounds {
  // Larger bodies are refused unread.
  std::size_t maxBytes = std::size_t{8} << 20;
  // A picture declaring more pixels than this, or a side longer than
  // maxDeclaredSide, is refused before any pixel is allocated: most decoders
  // build the whole picture before it can be shrunk.
  std::int64_t maxDeclaredPixels = std::int64_t{4096} * 4096;
  int maxDeclaredSide = 16384;
  // Larger pictures are decoded shrunk to fit a square of this side.
  int fitInto = 1024;
};

// Whether `bytes` begin with the signature of a PNG or of a JPEG file.
bool isPngOrJpeg(const std::uint8_t* bytes, std::size_t size);

// The PNG or JPEG picture in `bytes` within `bounds` (owned by the caller), or
// nullptr when it is refused or unreadable; `failure` then says why. Only the
// PNG or the JPEG decoder, as the bytes' signature says, ever sees the bytes:
// gdk-pixbuf's other loaders (SVG, ANI, ICNS, TGA, XPM...) are a needless risk
// for pictures from the network, and some cost seconds on a small file. Safe
// on any thread.
GdkPixbuf* decodeBounded(const std::uint8_t* bytes, std::size_t size, const DecodeBounds& bounds,
                         std::string& failure);

}  // namespace kivo::image
