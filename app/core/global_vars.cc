/*
 * Picks the server address and decides whether the program may talk to it. The choice falls on the
 * environment's value or the built-in one; the check parses an address and hands back either
 * nothing or a sentence naming the reason. Choosing an address does not run the check.
 */
#include "app/core/global_vars.h"

#include <gio/gio.h>

namespace kivo {

std::string resolveApiAddress(const char* environment_value, const std::string& built_in) {
  std::string address =
      environment_value != nullptr && *environment_value != '\0' ? environment_value : built_in;
  while (!address.empty() && address.back() == '/')
    address.pop_back();
  return address;
}

namespace {

bool isLoopbackHost(const char* host) {
  if (host == nullptr)
    return false;
  if (g_ascii_strcasecmp(host, "localhost") == 0)
    return true;
  // Parses numeric addresses only and looks no name up, so a host name other than localhost counts
  // as remote, even one that resolves to this computer.
  GInetAddress* address = g_inet_address_new_from_string(host);
  if (address == nullptr)
    return false;
  const bool loopback = g_inet_address_get_is_loopback(address);
  g_object_unref(address);
  return loopback;
}

}  // namespace

std::optional<std::string> apiAddressRefusal(const std::string& address) {
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr)
    return "The server address \"" + address + "\" is not a valid address.";
  const char* scheme = g_uri_get_scheme(uri);
  std::optional<std::string> refusal;
  if (g_ascii_strcasecmp(scheme, "http") == 0 && !isLoopbackHost(g_uri_get_host(uri)))
    refusal = "The server address \"" + address +
              "\" uses plain http, which would send the password and the sign-in token "
              "unencrypted. Use an https address (plain http is accepted only for this "
              "computer, such as http://127.0.0.1).";
  else if (g_ascii_strcasecmp(scheme, "http") != 0 && g_ascii_strcasecmp(scheme, "https") != 0)
    refusal = "The server address \"" + address + "\" is not an http(s) address.";
  g_uri_unref(uri);
  return refusal;
}

std::string builtInApiAddress() {
  return resolveApiAddress(nullptr, KIVO_BUILT_IN_API_ADDRESS);
}

}  // namespace kivo
