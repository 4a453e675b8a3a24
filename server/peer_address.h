#pragma once

#include <gio/gio.h>

#include <string>

namespace kivo::server {

// The key under which a peer's connections and failed sign-ins are counted.
// An IPv4 address stands for itself (an IPv4 address mapped into IPv6
// included). An IPv6 address stands for its /64 network: one host is
// commonly given a whole /64 and may pick any address in it, so counting
// each address apart would let it start afresh at will.
std::string peerKey(GInetAddress* address);

}  // namespace kivo::server
