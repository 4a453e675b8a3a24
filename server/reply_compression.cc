/*
 * Makes the gzip form of a reply's body and tells from a request's Accept-Encoding whether the
 * client takes it.
 */
#include "server/reply_compression.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <memory>

namespace kivo::server {

std::string gzipped(std::string_view text, int level) {
  std::unique_ptr<GZlibCompressor, decltype(&g_object_unref)> compressor(
      g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, level), &g_object_unref);
  std::string out;
  std::string buffer(std::size_t{256} * 1024, '\0');
  const char* in = text.data();
  std::size_t left = text.size();
  // One pass writes at most the 256 KiB buffer, so a result of 600 KiB needs at least three. Each
  // pass goes on where the last stopped, and only FINISHED means that the gzip trailer is out too.
  for (;;) {
    gsize read = 0;
    gsize written = 0;
    GError* error = nullptr;
    const GConverterResult result =
        g_converter_convert(G_CONVERTER(compressor.get()), in, left, buffer.data(), buffer.size(),
                            G_CONVERTER_INPUT_AT_END, &read, &written, &error);
    if (result == G_CONVERTER_ERROR) {
      // Only an output buffer too small for one step could fail here; ours is not.
      g_error("gzip failed: %s", error->message);
    }
    out.append(buffer.data(), written);
    in += read;
    left -= read;
    if (result == G_CONVERTER_FINISHED) {
      return out;
    }
  }
}

void addCompressedForm(ApiReply& reply) {
  if (reply.status != 200 || reply.contentType != kJsonType ||
      reply.body.size() < kCompressFromBytes) {
    return;
  }
  reply.gzipBody = gzipped(reply.body, kCompressionLevel);
}

bool acceptsGzip(const char* acceptEncoding) {
  if (acceptEncoding == nullptr) {
    return false;
  }
  // Sorted by preference, without the codings given a quality of zero.
  GSList* codings = soup_header_parse_quality_list(acceptEncoding, nullptr);
  // `br, gzip;q=0.5` gives true and `gzip;q=0` false; a lone `*` gives false as well, since only
  // the two names are matched, and such a client gets the plain body.
  bool gzip = false;
  for (GSList* coding = codings; coding != nullptr && !gzip; coding = coding->next) {
    const auto* name = static_cast<const char*>(coding->data);
    gzip = g_ascii_strcasecmp(name, "gzip") == 0 || g_ascii_strcasecmp(name, "x-gzip") == 0;
  }
  soup_header_free_list(codings);
  return gzip;
}

}  // namespace kivo::server
