/*
 * Decodes PNG or JPEG bytes into a pixbuf while holding input size, declared dimensions and output
 * size to the caller's bounds. decodeBounded checks the byte count and signature, then feeds a
 * loader limited to that one format. Once the loader has read the picture's size it calls capSize,
 * which stops the load or asks for a smaller result.
 */
#include "runtime/image/bounded_image.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kivo::image {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::array<std::uint8_t, 3> kJpegSignature{0xFF, 0xD8, 0xFF};

template <std::size_t N>
bool startsWith(const std::uint8_t* bytes, std::size_t size,
                const std::array<std::uint8_t, N>& signature) {
  return size >= N && std::memcmp(bytes, signature.data(), N) == 0;
}

// Called with the size the picture declares, before its pixels are allocated.
void capSize(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  const auto* bounds = static_cast<const DecodeBounds*>(data);
  // The product is taken in 64 bits because two int sides can overflow int. Limits are inclusive:
  // by default 4096 x 4096 passes and 4097 x 4096 does not.
  if (width > bounds->maxDeclaredSide || height > bounds->maxDeclaredSide ||
      std::int64_t{width} * height > bounds->maxDeclaredPixels) {
    // A size of 0 makes the decoder stop with an error before it allocates;
    // gdk-pixbuf's own file-info probe stops a load the same way.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  const int limit = bounds->fitInto;
  if (width <= limit && height <= limit)
    return;
  // One scale for both sides keeps the proportions: with fitInto 1024, 4096 x 2048 becomes 1024 x
  // 512. At 8192 x 4 the short side truncates to 0 and is raised to 1, since 0 would stop the
  // load.
  const double scale = static_cast<double>(limit) / std::max(width, height);
  gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * scale)),
                             std::max(1, static_cast<int>(height * scale)));
}

}  // namespace

bool isPngOrJpeg(const std::uint8_t* bytes, std::size_t size) {
  return startsWith(bytes, size, kPngSignature) || startsWith(bytes, size, kJpegSignature);
}

GdkPixbuf* decodeBounded(const std::uint8_t* bytes, std::size_t size, const DecodeBounds& bounds,
                         std::string& failure) {
  if (size == 0) {
    failure = "no picture";
    return nullptr;
  }
  if (size > bounds.maxBytes) {
    failure = "the picture is larger than " + std::to_string(bounds.maxBytes) + " bytes";
    return nullptr;
  }
  if (!isPngOrJpeg(bytes, size)) {
    failure = "neither a PNG nor a JPEG picture";
    return nullptr;
  }
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(
      startsWith(bytes, size, kPngSignature) ? "png" : "jpeg", &error);
  if (loader == nullptr) {
    failure = error->message;
    g_error_free(error);
    return nullptr;
  }
  g_signal_connect(loader, "size-prepared", G_CALLBACK(capSize),
                   const_cast<DecodeBounds*>(&bounds));
  // A failed write has already filled `error`, so close then gets null instead of a GError that is
  // set.
  const bool written = gdk_pixbuf_loader_write(loader, bytes, size, &error);
  // Closed in every case, so that the loader does not complain about a half picture.
  const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns the pixbuf, so the caller's reference must be taken before the loader is
  // released.
  if (pixbuf != nullptr)
    g_object_ref(pixbuf);
  else
    failure = error != nullptr ? error->message : "not a picture";
  g_clear_error(&error);
  g_object_unref(loader);
  return pixbuf;
}

}  // namespace kivo::image
