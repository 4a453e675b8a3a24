/*
 * Checks how a PROXY protocol v2 header becomes a client address, no address or a refusal, first
 * from bytes in memory and then from a live stream. Small builders write the wire form,
 * parseWhole() cuts it into the two parts the parser takes, and outcome() turns the result into
 * one string that a table can list. In the stream tests the client's end of a SocketPair is
 * written to or closed while the main loop runs until the reader's callback has set the result.
 * The last test covers which addresses TrustedProxies matches.
 */
#include "server/proxy_protocol.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "server/trusted_proxies.h"
#include "tests/main_loop.h"

namespace kivo::server {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kSignature = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D, 0x0A, 0x51, 0x55, 0x49, 0x54, 0x0A};

// A header: the signature, then the version and command byte, the family
// and transport byte, the length of `rest` (or `declared`), then `rest`.
Bytes header(std::uint8_t versionCommand, std::uint8_t familyTransport, const Bytes& rest,
             std::optional<std::size_t> declared = std::nullopt) {
  Bytes bytes = kSignature;
  // `declared` lets a case state a length that differs from what follows. It is written high byte
  // first: 1025 becomes 0x04 0x01.
  std::size_t length = declared.value_or(rest.size());
  bytes.push_back(versionCommand);
  bytes.push_back(familyTransport);
  bytes.push_back(static_cast<std::uint8_t>(length >> 8));
  bytes.push_back(static_cast<std::uint8_t>(length & 0xFF));
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return bytes;
}

// 192.0.2.7:51000 to 198.51.100.1:443.
const Bytes kInetAddresses = {192, 0, 2, 7, 198, 51, 100, 1, 0xC7, 0x38, 0x01, 0xBB};

Bytes inet6Addresses() {
  Bytes bytes = {0x20, 0x01, 0x0d, 0xb8, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 9};  // 2001:db8:1:2::9
  Bytes destination(16, 0);
  destination[15] = 1;
  bytes.insert(bytes.end(), destination.begin(), destination.end());
  bytes.insert(bytes.end(), {0x13, 0x88, 0x00, 0x50});  // 5000 to 80
  return bytes;
}

// Each TLV is a type byte, a two-byte length and the value, here 6 and 3 bytes in all, so header()
// declares 21 bytes for IPv4 instead of 12.
Bytes withTlvs(Bytes addresses) {
  // A unique-id TLV and a NOOP one, as HAProxy may add.
  addresses.insert(addresses.end(), {0x05, 0x00, 0x03, 'a', 'b', 'c', 0x04, 0x00, 0x00});
  return addresses;
}

// The source text ("192.0.2.7:51000"), "local" for no source, or the refusal.
std::string outcome(const proxy_v2::Header& parsed) {
  if (auto* problem = std::get_if<std::string>(&parsed)) {
    return "refused: " + *problem;
  }
  const auto& source = std::get<std::optional<proxy_v2::Source>>(parsed);
  if (!source) {
    return "local";
  }
  GSocketAddress* address = source->socketAddress();
  gchar* host =
      g_inet_address_to_string(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(address)));
  // An IPv6 host gets no brackets, which is why the table expects "2001:db8:1:2::9:5000" for port
  // 5000.
  std::string text = std::string(host) + ":" +
                     std::to_string(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(address)));
  g_free(host);
  g_object_unref(address);
  return text;
}

proxy_v2::Header parseWhole(const Bytes& bytes) {
  // A span of fixed extent over fewer bytes is undefined behaviour, so short input must stop here.
  if (bytes.size() < proxy_v2::kFixedBytes) {
    return std::string("shorter than the fixed part");
  }
  std::span<const std::uint8_t, proxy_v2::kFixedBytes> fixed(bytes.data(), proxy_v2::kFixedBytes);
  return proxy_v2::parse(fixed, std::span(bytes).subspan(proxy_v2::kFixedBytes));
}

TEST(ProxyProtocol, CarriesTheClientOrSpeaksForTheProxyOrIsRefused) {
  Bytes wrongSignature = header(0x21, 0x11, kInetAddresses);
  wrongSignature[4] = 0x01;
  Bytes textVersion = {'P', 'R', 'O', 'X', 'Y', ' ', 'T', 'C', 'P',  '4',
                       ' ', '1', '.', '2', '.', '3', '.', '4', '\r', '\n'};
  // header() takes the length from these 11 bytes, so the header agrees with itself and is refused
  // because IPv4 needs 12, not because declared bytes are missing.
  Bytes truncatedAddresses = kInetAddresses;
  truncatedAddresses.pop_back();
  struct Case {
    const char* what;
    Bytes bytes;
    const char* expected;
  };
  // In both bytes the high and low halves are read apart: 0x21 is version 2 with command 1
  // (PROXY), 0x20 the same version with command 0 (LOCAL), and 0x12 is family 1 with transport 2.
  // The rows with a bad value change one half and keep the rest valid, so that the message shows
  // which check refused it. The 0xFFFF row has just 12 bytes after the fixed part, yet expects
  // "too long": the bound is tested before the bytes are counted.
  const Case cases[] = {
      {"IPv4 over TCP", header(0x21, 0x11, kInetAddresses), "192.0.2.7:51000"},
      {"IPv6 over TCP", header(0x21, 0x21, inet6Addresses()), "2001:db8:1:2::9:5000"},
      {"extensions after the addresses", header(0x21, 0x11, withTlvs(kInetAddresses)),
       "192.0.2.7:51000"},
      {"LOCAL without addresses (a health check)", header(0x20, 0x00, {}), "local"},
      {"LOCAL with addresses", header(0x20, 0x11, kInetAddresses), "local"},
      {"PROXY of an unspecified family", header(0x21, 0x00, {}), "local"},
      {"PROXY from a Unix socket", header(0x21, 0x31, Bytes(216, 0)), "local"},
      {"an HTTP request instead",
       Bytes{'G', 'E', 'T', ' ', '/', 'h', 'e', 'a', 'l', 't', 'h', ' ', 'H', 'T', 'T', 'P'},
       "refused: no PROXY protocol v2 signature"},
      {"the text version 1", textVersion, "refused: no PROXY protocol v2 signature"},
      {"one signature byte wrong", wrongSignature, "refused: no PROXY protocol v2 signature"},
      {"version 1 in the binary form", header(0x11, 0x11, kInetAddresses),
       "refused: PROXY protocol version 1 is not 2"},
      {"an unknown command", header(0x22, 0x11, kInetAddresses),
       "refused: unknown PROXY command 2"},
      {"an unknown family", header(0x21, 0x41, kInetAddresses),
       "refused: unknown PROXY address family 4"},
      {"a datagram transport", header(0x21, 0x12, kInetAddresses),
       "refused: PROXY transport 2 is not a stream"},
      {"addresses cut short", header(0x21, 0x11, truncatedAddresses),
       "refused: PROXY header too short for its addresses"},
      {"IPv6 with room for IPv4 only", header(0x21, 0x21, kInetAddresses),
       "refused: PROXY header too short for its addresses"},
      {"fewer bytes than declared", header(0x21, 0x11, kInetAddresses, 20),
       "refused: truncated PROXY header"},
      {"longer than the bound", header(0x21, 0x11, Bytes(proxy_v2::kMaxRestBytes + 1, 0)),
       "refused: PROXY header of 1025 bytes is too long"},
      {"the largest length the field holds", header(0x21, 0x11, kInetAddresses, 0xFFFF),
       "refused: PROXY header of 65535 bytes is too long"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(parseWhole(c.bytes)), c.expected) << c.what;
  }
}

// A connected pair of stream sockets: the server's end as GLib streams, the
// client's end as a plain descriptor.
class SocketPair {
 public:
  SocketPair() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    client_ = fds[1];
    // The GSocket takes over fds[0] and the connection holds its own reference to the socket, so
    // after the unref below, releasing server_ closes the descriptor.
    GSocket* socket = g_socket_new_from_fd(fds[0], nullptr);
    server_ = G_IO_STREAM(g_socket_connection_factory_create_connection(socket));
    g_object_unref(socket);
  }
  ~SocketPair() {
    g_object_unref(server_);
    closeClient();
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;

  GIOStream* server() const { return server_; }
  void send(const Bytes& bytes) const {
    ASSERT_EQ(write(client_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void closeClient() {
    // The guard lets a test close early and the destructor call this again, without closing a
    // descriptor number that may since belong to something else.
    if (client_ >= 0) {
      close(client_);
      client_ = -1;
    }
  }
  // What the server's end can still read, up to `size` bytes.
  std::string remaining(std::size_t size) const {
    std::string bytes(size, '\0');
    gsize read = 0;
    // Blocks until `size` bytes or the end of the stream, so the client's end must be closed first
    // when fewer bytes may be waiting.
    g_input_stream_read_all(g_io_stream_get_input_stream(server_), bytes.data(), size, &read,
                            nullptr, nullptr);
    bytes.resize(read);
    return bytes;
  }

 private:
  GIOStream* server_ = nullptr;
  int client_ = -1;
};

std::optional<std::string> readFrom(SocketPair& pair) {
  std::optional<std::string> result;
  proxy_v2::readHeader(pair.server(), nullptr,
                       [&](proxy_v2::Header header) { result = outcome(header); });
  // EXPECT rather than ASSERT, as this function returns a value. After a timeout the result is
  // empty and compares unequal to the expected text.
  EXPECT_TRUE(test::runUntil([&] { return result.has_value(); }));
  return result;
}

TEST(ProxyProtocol, ReadsExactlyTheHeaderAndLeavesTheRequest) {
  SocketPair pair;
  Bytes bytes = header(0x21, 0x11, withTlvs(kInetAddresses));
  std::string request = "GET /health HTTP/1.1\r\n\r\n";
  bytes.insert(bytes.end(), request.begin(), request.end());
  // In two pieces, the cut inside the addresses.
  pair.send(Bytes(bytes.begin(), bytes.begin() + 20));
  std::optional<std::string> result;
  proxy_v2::readHeader(pair.server(), nullptr,
                       [&](proxy_v2::Header header) { result = outcome(header); });
  // The first 20 bytes are the 16 before the addresses and 4 of the addresses themselves. These 50
  // ms give the reader the chance to answer too early.
  test::runFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(result.has_value()) << "answered before the header was whole";
  pair.send(Bytes(bytes.begin() + 20, bytes.end()));
  ASSERT_TRUE(test::runUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, "192.0.2.7:51000");
  pair.closeClient();
  // Asks for one byte more than the request: a reader that took too much would leave a shorter
  // text, and one that stopped too soon a different one.
  EXPECT_EQ(pair.remaining(request.size() + 1), request);
}

TEST(ProxyProtocol, AStreamEndingWithinTheHeaderIsRefused) {
  Bytes whole = header(0x21, 0x11, kInetAddresses);
  // The cuts fall before the first byte, within the signature, right after the fixed part and one
  // byte before the end. Bytes written before the close can still be read, so the reader meets
  // them first and then the end of the stream.
  for (std::size_t cut :
       {std::size_t{0}, std::size_t{7}, proxy_v2::kFixedBytes, whole.size() - 1}) {
    SocketPair pair;
    pair.send(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
    pair.closeClient();
    EXPECT_EQ(readFrom(pair), "refused: truncated PROXY header") << "cut after " << cut;
  }
}

TEST(TrustedProxies, MatchesAddressesAndNetworksOfEitherFamily) {
  TrustedProxies trusted({"127.0.0.2", "10.1.0.0/16", "2001:db8::5"});
  struct Case {
    const char* address;
    bool trusted;
  };
  const Case cases[] = {
      {"127.0.0.2", true},    {"127.0.0.1", false},        {"10.1.200.3", true},
      {"10.2.0.1", false},    {"::ffff:10.1.0.9", true},   {"2001:db8::5", true},
      {"2001:db8::6", false}, {"::ffff:127.0.0.1", false},
  };
  for (const auto& c : cases) {
    GInetAddress* address = g_inet_address_new_from_string(c.address);
    EXPECT_EQ(trusted.contains(address), c.trusted) << c.address;
    g_object_unref(address);
  }
  EXPECT_THROW(TrustedProxies({"proxy.example.org"}), std::invalid_argument);
  EXPECT_THROW(TrustedProxies({"10.0.0.0/40"}), std::invalid_argument);
}

}  // namespace
}  // namespace kivo::server
