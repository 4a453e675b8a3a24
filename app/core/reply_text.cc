/*
 * Decodes reply bodies to UTF-8 and prepares server and error texts for display. Decoding either
 * hands the bytes back or converts them with GLib, and throws when neither works.
 */
#include "app/core/reply_text.h"

#include <glib.h>

#include <memory>
#include <stdexcept>
#include <utility>

namespace kivo {

namespace {

bool isUtf8Name(std::string_view charset) {
  std::string name(charset);
  return g_ascii_strcasecmp(name.c_str(), "utf-8") == 0 ||
         g_ascii_strcasecmp(name.c_str(), "utf8") == 0;
}

// GLib's check also fails on a zero byte, so such a reply is converted as ISO-8859-1 when no
// charset is named, and refused when UTF-8 is.
bool validUtf8(std::string_view bytes) {
  return g_utf8_validate_len(bytes.data(), static_cast<gsize>(bytes.size()), nullptr);
}

std::string convertToUtf8(std::string_view bytes, const std::string& charset) {
  GError* error = nullptr;
  gsize written = 0;
  std::unique_ptr<gchar, decltype(&g_free)> converted(
      g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", charset.c_str(), nullptr,
                &written, &error),
      &g_free);
  if (!converted) {
    // Built before the error is freed, since it copies the message out of it.
    std::string text = "reply text cannot be decoded as " + charset + ": " + error->message;
    g_error_free(error);
    throw std::runtime_error(text);
  }
  return std::string(converted.get(), written);
}

}  // namespace

std::string decodeReplyText(std::string bytes, std::optional<std::string_view> charset) {
  if (!charset)
    return validUtf8(bytes) ? std::move(bytes) : convertToUtf8(bytes, "ISO-8859-1");
  if (isUtf8Name(*charset)) {
    if (!validUtf8(bytes))
      throw std::runtime_error("reply text is not valid UTF-8");
    return bytes;
  }
  return convertToUtf8(bytes, std::string(*charset));
}

std::string shownServerText(std::string_view text) {
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Continuation bytes (10xxxxxx) belong to the character before them.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
      continue;
    // Tested at the first byte of a character, before counting it, so the cut never splits one.
    // With two-byte characters, 300 of them (600 bytes) come back whole, and 301 are cut at byte
    // 600.
    if (characters == kMaxShownServerCharacters)
      return std::string(text.substr(0, at)) + "\u2026";
    ++characters;
  }
  return std::string(text);
}

std::string loadErrorText(const Error& error) {
  return "Error when loading data! Error: " + error.text;
}

std::string detailLoadErrorText(const Error& error) {
  return "\nError: " + error.text;
}

}  // namespace kivo
