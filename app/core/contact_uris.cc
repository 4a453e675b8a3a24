#include "app/core/contact_uris.h"

#include <glib.h>

#include <memory>

namespace kivo {
namespace {

// Besides letters, digits and "-._~", what the path of a tel: or sms: URI may
// keep; "?" and "#" would start a query or a fragment of the stored text's own,
// and "%" would make an escape of what is not one.
constexpr const char* kPathKeeps = "!$&'()*+,;=:@/";
// A mailto: path is a list of recipients split at ",": one stored address
// must stay one recipient.
constexpr const char* kMailtoKeeps = "!$&'()*+;=:@/";
// What the map query's value keeps: "&" and "#" would end the value and "+"
// would read as a blank; "?" is escaped as well.
constexpr const char* kQueryValueKeeps = "!$'()*,/:;=@";
// Every reserved character: only what a URI may not hold anywhere is escaped.
constexpr const char* kUriKeeps = "!#$&'()*+,/:;=?@[]%";

std::string escape(std::string_view text, const char* keeps) {
  const std::string copy(text);
  std::unique_ptr<char, decltype(&g_free)> escaped(g_uri_escape_string(copy.c_str(), keeps, FALSE),
                                                   g_free);
  return escaped.get();
}

std::optional<std::string> pathUri(std::string_view scheme, std::string_view text,
                                   const char* keeps) {
  if (text.find('\0') != std::string_view::npos)
    return std::nullopt;
  return std::string(scheme) + escape(text, keeps);
}

bool hasText(const std::optional<std::string>& text) {
  return text && text->find_first_not_of(" \t\r\n") != std::string::npos;
}

}  // namespace

std::optional<std::string> telUri(std::string_view phone) {
  return pathUri("tel:", phone, kPathKeeps);
}

std::optional<std::string> smsUri(std::string_view phone) {
  return pathUri("sms:", phone, kPathKeeps);
}

std::optional<std::string> mailtoUri(std::string_view address) {
  return pathUri("mailto:", address, kMailtoKeeps);
}

std::string mapSearchUri(std::string_view text) {
  return std::string(kMapSearchAddress) + escape(text, kQueryValueKeeps);
}

std::optional<std::string> websiteUri(std::string_view address) {
  if (address.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::string uri = escape(address, kUriKeeps);
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed)
    return std::nullopt;
  const std::string scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  // "https://bank.example@evil.example" opens evil.example: an address with
  // user information is only ever a disguise here.
  const bool web = (scheme == "http" || scheme == "https") && host && *host &&
                   g_uri_get_userinfo(parsed) == nullptr;
  g_uri_unref(parsed);
  if (!web)
    return std::nullopt;
  return uri;
}

std::string businessMapSearchText(const std::string& locationName,
                                  const std::optional<std::string>& locationAddress) {
  if (!hasText(locationAddress))
    return locationName;
  return locationName + " " + *locationAddress;
}

std::string contactDialogTitle(const std::optional<std::string>& contactName,
                               std::string_view phone) {
  return "Contact " + (hasText(contactName) ? *contactName : std::string(phone));
}

std::string contactDialogText(const std::optional<std::string>& contactName,
                              std::string_view phone) {
  return "Would you like to call or text " +
         (hasText(contactName) ? *contactName : std::string(phone)) + "?";
}

}  // namespace kivo
