/*
 * Cuts a website address, with or without a scheme, down to a bare host name that can be compared.
 */
#include "server/website_host.h"

#include <glib.h>

#include <algorithm>

namespace kivo::server {

std::string websiteHost(std::string_view website) {
  std::string text(website);
  std::string host;
  if (text.find("://") != std::string::npos) {
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NON_DNS, nullptr);
    if (uri == nullptr) {
      return {};
    }
    if (const char* uri_host = g_uri_get_host(uri)) {
      host = uri_host;
    }
    g_uri_unref(uri);
  } else {
    // Without a scheme the host ends at the first of these marks, so "example.com:8080/jobs" gives
    // "example.com"; with none of them the whole text is taken.
    host = text.substr(0, text.find_first_of("/?#:"));
  }
  std::transform(host.begin(), host.end(), host.begin(), [](char c) { return g_ascii_tolower(c); });
  while (!host.empty() && host.back() == '.') {
    host.pop_back();
  }
  if (host.starts_with("www.")) {
    host.erase(0, 4);
  }
  return host;
}

}  // namespace kivo::server
