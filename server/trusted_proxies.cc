/*
 * Parses entries into GIO address masks and tests addresses against them. The masks are counted
 * references held as plain pointers, so construction, copying and destruction balance them by
 * hand. Lookups first reduce an IPv4-mapped IPv6 address to IPv4, so an IPv4 entry matches both
 * forms.
 */
#include "server/trusted_proxies.h"

#include <algorithm>
#include <stdexcept>

namespace kivo::server {
namespace {

// Reads the first 12 of an IPv6 address's 16 bytes; the IPv4 address sits in the last four.
bool isMappedIpv4(const guint8* bytes) {
  return std::all_of(bytes, bytes + 10, [](guint8 byte) { return byte == 0; }) &&
         bytes[10] == 0xff && bytes[11] == 0xff;
}

// The address as an IPv4 one when it is mapped into IPv6; a new reference.
GInetAddress* unmapped(GInetAddress* address) {
  if (g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV6) {
    const guint8* bytes = g_inet_address_to_bytes(address);
    if (isMappedIpv4(bytes)) {
      return g_inet_address_new_from_bytes(bytes + 12, G_SOCKET_FAMILY_IPV4);
    }
  }
  return G_INET_ADDRESS(g_object_ref(address));
}

}  // namespace

TrustedProxies::TrustedProxies(const std::vector<std::string>& entries) {
  for (const auto& entry : entries) {
    GInetAddressMask* mask = g_inet_address_mask_new_from_string(entry.c_str(), nullptr);
    if (mask == nullptr) {
      // A constructor that throws gets no destructor call, so the masks made so far are released
      // here.
      for (auto* kept : masks_) {
        g_object_unref(kept);
      }
      throw std::invalid_argument("--trusted-proxy needs an IP address or network, not \"" + entry +
                                  "\"");
    }
    masks_.push_back(mask);
  }
}

TrustedProxies::~TrustedProxies() {
  for (auto* mask : masks_) {
    g_object_unref(mask);
  }
}

TrustedProxies::TrustedProxies(const TrustedProxies& other) : masks_(other.masks_) {
  // Copying the vector copies only pointers; without a reference of its own, each mask would be
  // released twice.
  for (auto* mask : masks_) {
    g_object_ref(mask);
  }
}

TrustedProxies& TrustedProxies::operator=(const TrustedProxies& other) {
  // The new references are taken before the old masks go, which leave with `copy`; self-assignment
  // therefore works too.
  TrustedProxies copy(other);
  std::swap(masks_, copy.masks_);
  return *this;
}

bool TrustedProxies::contains(GInetAddress* address) const {
  GInetAddress* plain = unmapped(address);
  bool found = std::any_of(masks_.begin(), masks_.end(), [&](GInetAddressMask* mask) {
    return g_inet_address_mask_matches(mask, plain) != FALSE;
  });
  g_object_unref(plain);
  return found;
}

}  // namespace kivo::server
