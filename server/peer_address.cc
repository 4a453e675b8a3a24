/*
 * Reduces a peer's address to a text, so that addresses meant to share one count give equal
 * strings.
 */
#include "server/peer_address.h"

#include <algorithm>
#include <array>

namespace kivo::server {
namespace {

constexpr std::size_t kIpv6Bytes = 16;
constexpr std::size_t kNetworkBytes = 8;  // the /64 prefix

std::string text(GInetAddress* address) {
  gchar* text = g_inet_address_to_string(address);
  std::string result = text;
  g_free(text);
  return result;
}

// Matches ::ffff:a.b.c.d, which is ten zero bytes, two of 0xff and then the four IPv4 bytes; hence
// the `bytes + 12` in peerKey.
bool isMappedIpv4(const guint8* bytes) {
  return std::all_of(bytes, bytes + 10, [](guint8 byte) { return byte == 0; }) &&
         bytes[10] == 0xff && bytes[11] == 0xff;
}

}  // namespace

std::string peerKey(GInetAddress* address) {
  if (g_inet_address_get_family(address) != G_SOCKET_FAMILY_IPV6) {
    return text(address);
  }
  const guint8* bytes = g_inet_address_to_bytes(address);
  if (isMappedIpv4(bytes)) {
    GInetAddress* ipv4 = g_inet_address_new_from_bytes(bytes + 12, G_SOCKET_FAMILY_IPV4);
    std::string key = text(ipv4);
    g_object_unref(ipv4);
    return key;
  }
  // The last eight bytes stay zero, so 2001:db8:1:2:3:4:5:6 and 2001:db8:1:2::9 both give
  // "2001:db8:1:2::/64".
  std::array<guint8, kIpv6Bytes> network{};
  std::copy(bytes, bytes + kNetworkBytes, network.begin());
  GInetAddress* prefix = g_inet_address_new_from_bytes(network.data(), G_SOCKET_FAMILY_IPV6);
  std::string key = text(prefix) + "/64";
  g_object_unref(prefix);
  return key;
}

}  // namespace kivo::server
