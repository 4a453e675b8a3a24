/*
 * Turns the bytes of a logo into the small premultiplied picture a datasheet cell holds.
 * datasheetLogo decodes them within bounds, turns away pixel layouts the conversion cannot read,
 * shrinks what is still too large and hands the result to premultiplied. Nothing is shared between
 * calls.
 */
#include "app/core/datasheet_logo.h"

#include <algorithm>
#include <memory>
#include <string>

#include "runtime/image/bounded_image.h"

namespace kivo {
namespace {

// Lets a unique_ptr give back its GObject reference on each way out, the early return included;
// unique_ptr never calls it for a null pointer.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// gdk-pixbuf keeps RGB(A) bytes, cairo premultiplied ARGB words.
runtime::DatasheetImage premultiplied(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
  runtime::DatasheetImage image{width, height, {}};
  image.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // Each row is found from the stride, as rows may end in padding bytes that width times
    // channels would not count.
    const guchar* from = source + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x, from += channels) {
      // Without alpha there is no fourth byte of this pixel to read, so it counts as opaque.
      const std::uint32_t a = alpha ? from[3] : 0xFF;
      // Adding 127 before dividing rounds to the nearest: channel 200 at alpha 128 gives 25727 /
      // 255 = 100, and alpha 0 gives 0 for any channel.
      auto scaled = [a](std::uint32_t channel) { return (channel * a + 127) / 255; };
      image.pixels.push_back(a << 24 | scaled(from[0]) << 16 | scaled(from[1]) << 8 |
                             scaled(from[2]));
    }
  }
  return image;
}

}  // namespace

std::optional<runtime::DatasheetImage> datasheetLogo(const std::vector<std::uint8_t>& bytes) {
  const image::DecodeBounds bounds{.fitInto = runtime::kDatasheetImagePixels};
  std::string failure;
  std::unique_ptr<GdkPixbuf, GObjectUnref> pixbuf(
      image::decodeBounded(bytes.data(), bytes.size(), bounds, failure));
  // premultiplied reads three or four single bytes per pixel as red, green, blue and alpha, so any
  // other layout must stop here. The null test comes first because the others read the pixbuf.
  if (!pixbuf || gdk_pixbuf_get_colorspace(pixbuf.get()) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 ||
      gdk_pixbuf_get_n_channels(pixbuf.get()) < 3)
    return std::nullopt;
  const int width = gdk_pixbuf_get_width(pixbuf.get());
  const int height = gdk_pixbuf_get_height(pixbuf.get());
  const int longer = std::max(width, height);
  // Loaders that cannot decode shrunk leave the shrinking to the end.
  if (longer > runtime::kDatasheetImagePixels) {
    const double scale = static_cast<double>(runtime::kDatasheetImagePixels) / longer;
    // The cast cuts fractions off, so a long thin picture could end with a side of 0: with a limit
    // of 100, 1000 by 5 gives 100 by 0.5. The scaled copy is made before reset releases the
    // source.
    pixbuf.reset(gdk_pixbuf_scale_simple(pixbuf.get(), std::max(1, static_cast<int>(width * scale)),
                                         std::max(1, static_cast<int>(height * scale)),
                                         GDK_INTERP_BILINEAR));
  }
  return premultiplied(pixbuf.get());
}

}  // namespace kivo
