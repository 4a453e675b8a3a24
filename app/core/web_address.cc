#include "app/core/web_address.h"

#include <glib.h>

#include <memory>

#include "app/core/text_trim.h"

namespace kivo {

namespace {

constexpr const char* kFullUriKeeps = "!#$&'()*+,/:;=?@";

struct GFreeDeleter {
  void operator()(char* text) const { g_free(text); }
};

// GLib keeps the unreserved characters (letters, digits, -._~) and those named.
std::string escaped(std::string_view text, const char* kept) {
  const std::string terminated(text);
  std::unique_ptr<char, GFreeDeleter> result(g_uri_escape_string(terminated.c_str(), kept, FALSE));
  return std::string(result.get());
}

bool startsWithWebScheme(std::string_view address) {
  auto startsWith = [&](std::string_view scheme) {
    return address.size() >= scheme.size() &&
           g_ascii_strncasecmp(address.data(), scheme.data(), scheme.size()) == 0;
  };
  return startsWith("http://") || startsWith("https://");
}

std::string withWebScheme(std::string encoded) {
  // Only a scheme at the start counts: an address that merely carries another
  // address in its query ("shop.example/?from=https://a.example") still needs one.
  if (startsWithWebScheme(encoded))
    return encoded;
  return "https://" + encoded;
}

}  // namespace

std::string encodeUriComponent(std::string_view text) {
  return escaped(text, "!*'()");
}

std::string encodeFullUri(std::string_view text) {
  // A stored address is shown in the field as it is stored: an escape already
  // in it stays one, so that saving it again does not encode its "%" anew.
  std::string encoded;
  std::size_t plainFrom = 0;
  for (std::size_t at = 0; at + 2 < text.size(); ++at) {
    if (text[at] != '%' || !g_ascii_isxdigit(text[at + 1]) || !g_ascii_isxdigit(text[at + 2]))
      continue;
    encoded += escaped(text.substr(plainFrom, at - plainFrom), kFullUriKeeps);
    encoded += text.substr(at, 3);
    plainFrom = at + 3;
    at += 2;
  }
  return encoded + escaped(text.substr(plainFrom), kFullUriKeeps);
}

std::optional<std::string> websiteFromField(std::string_view fieldText) {
  if (trimWhiteSpace(fieldText).empty())
    return std::nullopt;
  return withWebScheme(encodeFullUri(fieldText));
}

std::optional<std::string> linkFromField(std::string_view fieldText) {
  if (fieldText.empty())
    return std::nullopt;
  return withWebScheme(encodeFullUri(fieldText));
}

std::string websiteLogoAddress(std::string_view apiAddress,
                               const std::optional<std::string>& website) {
  return std::string(apiAddress) + "/clearbit/" + encodeUriComponent(website.value_or(""));
}

}  // namespace kivo
