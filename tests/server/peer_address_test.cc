/*
 * Checks the key under which a peer is counted: IPv6 addresses sharing their first 64 bits share
 * one key, while IPv4 addresses keep their own.
 */
#include "server/peer_address.h"

#include <gtest/gtest.h>

namespace kivo::server {
namespace {

TEST(PeerAddress, IpV6CountsByItsNetworkAndIpV4ByItself) {
  struct Case {
    const char* address;
    const char* key;
  };
  const Case cases[] = {
      {"192.0.2.7", "192.0.2.7"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
  };
  for (const auto& c : cases) {
    GInetAddress* address = g_inet_address_new_from_string(c.address);
    ASSERT_NE(address, nullptr) << c.address;
    EXPECT_EQ(peerKey(address), c.key) << c.address;
    g_object_unref(address);
  }
}

}  // namespace
}  // namespace kivo::server
