// What both the program's side of fetching and the HTTP client module need.
#include <glib.h>

#include "runtime/net/http_fetch.h"

namespace kivo::net {

// libsoup takes any scheme and would, for example, connect to an FTP port; a
// file: address must never make us read a local file.
bool isWebAddress(const std::string& address) {
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr)
    return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool web =
      (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
      host != nullptr && *host != '\0';
  g_uri_unref(uri);
  return web;
}

std::string FetchReply::takeBody() {
  std::size_t size = 0;
  for (const std::string& chunk : chunks)
    size += chunk.size();
  std::string joined;
  joined.reserve(size);
  for (std::string& chunk : chunks) {
    joined += chunk;
    std::string().swap(chunk);
  }
  chunks.clear();
  return joined;
}

}  // namespace kivo::net
