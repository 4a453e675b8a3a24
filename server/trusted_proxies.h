#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace kivo::server {

// The addresses whose connections start with a PROXY protocol header: the
// load balancers in front of this server. Each entry is an address
// ("10.0.0.5", "2001:db8::5") or a network ("10.0.0.0/24"); an IPv4 address
// mapped into IPv6, as a dual-stack socket reports it, counts as the IPv4
// address.
class TrustedProxies {
 public:
  TrustedProxies() = default;
  // Throws std::invalid_argument naming the entry that is neither.
  explicit TrustedProxies(const std::vector<std::string>& entries);
  ~TrustedProxies();
  TrustedProxies(const TrustedProxies& other);
  TrustedProxies& operator=(const TrustedProxies& other);

  bool empty() const { return masks_.empty(); }
  bool contains(GInetAddress* address) const;

 private:
  std::vector<GInetAddressMask*> masks_;  // owned
};

}  // namespace kivo::server
