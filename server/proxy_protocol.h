#pragma once

#include <gio/gio.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace kivo::server {

// The PROXY protocol, version 2, as a load balancer (HAProxy's
// `send-proxy-v2`) sends it at the start of each connection it opens to us:
// a binary header carrying the address of the client it took the connection
// from. Only the binary version is read; the text version 1 and anything else
// is refused.
namespace proxy_v2 {

// The signature, the version and command, the family and transport, and the
// length of the rest.
inline constexpr std::size_t kFixedBytes = 16;
// The addresses and whatever extensions (TLVs) follow them may take this much;
// HAProxy sends at most a few hundred bytes, and a header is read whole
// before the request.
inline constexpr std::size_t kMaxRestBytes = 1024;

using FixedPart = std::span<const std::uint8_t, kFixedBytes>;

// How many bytes follow the fixed part, or why the header is refused.
std::variant<std::size_t, std::string> restLength(FixedPart fixed);

// The client's end of the connection as the proxy saw it.
struct Source {
  GSocketFamily family = G_SOCKET_FAMILY_IPV4;
  std::array<std::uint8_t, 16> address{};  // the first 4 for IPv4
  std::uint16_t port = 0;

  // A new address object; the caller owns it.
  GSocketAddress* socketAddress() const;
};

// The source carried by a whole header; nothing when the header speaks for
// the proxy itself (a LOCAL header, as its health checks send, or an address
// family other than IP), so that the connection's own address stands. A
// string tells why it is refused.
using Header = std::variant<std::optional<Source>, std::string>;
Header parse(FixedPart fixed, std::span<const std::uint8_t> rest);

// Reads a header from the start of `stream`, exactly its bytes, so that what
// follows is the request; then calls `done` on the thread of the current main
// context. A stream that ends or fails within the header is refused. Cancelling
// `cancellable` ends the read with a refusal too. Nothing here bounds the time:
// the connection's own deadline does, by ending the stream.
void readHeader(GIOStream* stream, GCancellable* cancellable, std::function<void(Header)> done);

}  // namespace proxy_v2
}  // namespace kivo::server
