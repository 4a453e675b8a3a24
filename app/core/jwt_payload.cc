/*
 * Reads the username out of a token. The middle of three dot-separated parts is decoded from
 * base64url, parsed as JSON under the default bounds and searched for the member; a token that
 * fails one of these steps gives nothing.
 */
#include "app/core/jwt_payload.h"

#include <glib.h>

#include <memory>

#include "app/core/records.h"

namespace kivo {

namespace {

bool isBase64UrlCharacter(char c) {
  return g_ascii_isalnum(c) || c == '-' || c == '_';
}

// base64url without padding, as tokens carry it; GLib's decoder takes the standard
// alphabet with padding and skips characters it does not know, so the text is checked
// and rewritten first.
std::optional<std::string> decodeBase64Url(std::string_view text) {
  // Four characters carry three bytes; a single one left over holds 6 bits, less than a byte, so
  // no encoding has such a length.
  if (text.size() % 4 == 1)
    return std::nullopt;
  std::string standard;
  standard.reserve(text.size() + 3);
  for (char c : text) {
    if (!isBase64UrlCharacter(c))
      return std::nullopt;
    standard += c == '-' ? '+' : c == '_' ? '/' : c;
  }
  // Pads to a multiple of four: 6 characters get (4 - 2) % 4 = 2 signs, and 8 get none thanks to
  // the outer % 4.
  standard.append((4 - standard.size() % 4) % 4, '=');
  gsize length = 0;
  std::unique_ptr<guchar, decltype(&g_free)> decoded(g_base64_decode(standard.c_str(), &length),
                                                     &g_free);
  return std::string(reinterpret_cast<const char*>(decoded.get()), length);
}

}  // namespace

std::optional<std::string> usernameFromJwt(std::string_view token) {
  auto first = token.find('.');
  if (first == std::string_view::npos)
    return std::nullopt;
  auto second = token.find('.', first + 1);
  // Exactly two dots are accepted: in "a.b.c" first is 1, second is 3 and the payload is "b".
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
    return std::nullopt;
  auto payload = decodeBase64Url(token.substr(first + 1, second - first - 1));
  if (!payload)
    return std::nullopt;
  Json json;
  try {
    json = parseBoundedJson(*payload);
  } catch (const JsonShapeError&) {
    return std::nullopt;
  }
  if (!json.is_object())
    return std::nullopt;
  auto username = json.find("username");
  if (username == json.end() || !username->is_string())
    return std::nullopt;
  return username->get<std::string>();
}

}  // namespace kivo
