/*
 * Reads the PROXY protocol v2 header that opens a connection and turns it into a source address,
 * an empty result, or a refusal in words. Checking and decoding are plain functions over bytes;
 * HeaderRead does the waiting. It reads the fixed part, lets restLength check it and say how much
 * follows, reads exactly that much and gives both to parse. Nothing past the header is asked for,
 * so what the client sent next stays in the stream.
 */
#include "server/proxy_protocol.h"

#include <algorithm>
#include <vector>

namespace kivo::server::proxy_v2 {
namespace {

constexpr std::array<std::uint8_t, 12> kSignature = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D,
                                                     0x0A, 0x51, 0x55, 0x49, 0x54, 0x0A};

constexpr std::uint8_t kVersion2 = 0x2;
constexpr std::uint8_t kCommandLocal = 0x0;
constexpr std::uint8_t kCommandProxy = 0x1;

constexpr std::uint8_t kFamilyUnspecified = 0x0;
constexpr std::uint8_t kFamilyInet = 0x1;
constexpr std::uint8_t kFamilyInet6 = 0x2;
constexpr std::uint8_t kFamilyUnix = 0x3;

constexpr std::uint8_t kTransportUnspecified = 0x0;
constexpr std::uint8_t kTransportStream = 0x1;

// Source and destination address, then source and destination port.
constexpr std::size_t kInetBytes = 4 + 4 + 2 + 2;
constexpr std::size_t kInet6Bytes = 16 + 16 + 2 + 2;
constexpr std::size_t kUnixBytes = 108 + 108;

// Network order: bytes 0x01 0xBB give 1 * 256 + 187 = 443.
std::uint16_t bigEndian16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

std::optional<std::string> fixedPartProblem(FixedPart fixed) {
  if (!std::equal(kSignature.begin(), kSignature.end(), fixed.begin())) {
    return "no PROXY protocol v2 signature";
  }
  // One byte holds both, version in the high half and command in the low: 0x21 is version 2,
  // command 1 (PROXY).
  std::uint8_t version = fixed[12] >> 4;
  std::uint8_t command = fixed[12] & 0x0F;
  if (version != kVersion2) {
    return "PROXY protocol version " + std::to_string(version) + " is not 2";
  }
  if (command != kCommandLocal && command != kCommandProxy) {
    return "unknown PROXY command " + std::to_string(command);
  }
  std::uint8_t family = fixed[13] >> 4;
  std::uint8_t transport = fixed[13] & 0x0F;
  // The known families run from 0 to 3 without a gap, so one comparison covers them.
  if (family > kFamilyUnix) {
    return "unknown PROXY address family " + std::to_string(family);
  }
  if (transport != kTransportUnspecified && transport != kTransportStream) {
    return "PROXY transport " + std::to_string(transport) + " is not a stream";
  }
  return std::nullopt;
}

}  // namespace

// Runs before the rest is read, so a bad signature or an excessive length is refused before any
// buffer is sized from it.
std::variant<std::size_t, std::string> restLength(FixedPart fixed) {
  if (auto problem = fixedPartProblem(fixed)) {
    return *problem;
  }
  std::size_t length = bigEndian16(fixed.data() + 14);
  // The field can say up to 65535; the sender does not decide how much memory is taken.
  if (length > kMaxRestBytes) {
    return "PROXY header of " + std::to_string(length) + " bytes is too long";
  }
  return length;
}

// Checks the fixed part again, so it can be called on its own with bytes from elsewhere.
Header parse(FixedPart fixed, std::span<const std::uint8_t> rest) {
  auto length = restLength(fixed);
  if (auto* problem = std::get_if<std::string>(&length)) {
    return *problem;
  }
  if (rest.size() != std::get<std::size_t>(length)) {
    return std::string("truncated PROXY header");
  }
  std::uint8_t family = fixed[13] >> 4;
  // 12 bytes for IPv4, 36 for IPv6, 216 for Unix and 0 for unspecified. This is a minimum, as more
  // may follow the addresses.
  std::size_t needed = family == kFamilyInet    ? kInetBytes
                       : family == kFamilyInet6 ? kInet6Bytes
                       : family == kFamilyUnix  ? kUnixBytes
                                                : 0;
  if (rest.size() < needed) {
    return std::string("PROXY header too short for its addresses");
  }
  // A LOCAL header's addresses, if any, mean nothing: the proxy speaks for
  // itself. Whatever follows the addresses (TLVs) is not needed here.
  bool local = (fixed[12] & 0x0F) == kCommandLocal;
  if (local || family == kFamilyUnspecified || family == kFamilyUnix) {
    // Success without a source, which is distinct from the string that stands for a refusal.
    return std::optional<Source>{};
  }
  Source source;
  std::size_t addressBytes = family == kFamilyInet ? 4 : 16;
  source.family = family == kFamilyInet ? G_SOCKET_FAMILY_IPV4 : G_SOCKET_FAMILY_IPV6;
  std::copy_n(rest.begin(), addressBytes, source.address.begin());
  // The ports come after both addresses, source first: offset 8 for IPv4, 32 for IPv6.
  source.port = bigEndian16(rest.data() + 2 * addressBytes);
  return std::optional<Source>{source};
}

// The caller owns the result; it keeps its own reference to the inet address, so ours is dropped.
GSocketAddress* Source::socketAddress() const {
  GInetAddress* inet = g_inet_address_new_from_bytes(address.data(), family);
  GSocketAddress* result = g_inet_socket_address_new(inet, port);
  g_object_unref(inet);
  return result;
}

namespace {

// One header being read; deletes itself once `done` has run.
class HeaderRead {
 public:
  // Takes references of its own, because the reads go on after the caller has returned.
  HeaderRead(GIOStream* stream, GCancellable* cancellable, std::function<void(Header)> done)
      : stream_(G_IO_STREAM(g_object_ref(stream))),
        cancellable_(cancellable != nullptr ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr),
        done_(std::move(done)) {}
  ~HeaderRead() {
    g_clear_object(&cancellable_);
    g_object_unref(stream_);
  }
  HeaderRead(const HeaderRead&) = delete;
  HeaderRead& operator=(const HeaderRead&) = delete;

  void start() { readInto(fixed_.data(), fixed_.size(), &HeaderRead::onFixed); }

 private:
  void readInto(std::uint8_t* into, std::size_t size, GAsyncReadyCallback then) {
    g_input_stream_read_all_async(g_io_stream_get_input_stream(stream_), into, size,
                                  G_PRIORITY_DEFAULT, cancellable_, then, this);
  }
  // The bytes asked for, all of them, or the refusal.
  static bool readWhole(GObject* in, GAsyncResult* result, std::size_t wanted) {
    // At end of stream the finish call still succeeds, with a smaller count, so the count must be
    // compared too. Errors and cancellation come out as false.
    gsize read = 0;
    return g_input_stream_read_all_finish(G_INPUT_STREAM(in), result, &read, nullptr) &&
           read == wanted;
  }
  static void onFixed(GObject* in, GAsyncResult* result, gpointer self) {
    auto* header = static_cast<HeaderRead*>(self);
    if (!readWhole(in, result, kFixedBytes)) {
      header->finish(std::string("truncated PROXY header"));
      return;
    }
    auto length = restLength(header->fixed_);
    if (auto* problem = std::get_if<std::string>(&length)) {
      header->finish(*problem);
      return;
    }
    header->rest_.resize(std::get<std::size_t>(length));
    // A length of 0 means the header is already complete.
    if (header->rest_.empty()) {
      header->finish(parse(header->fixed_, header->rest_));
      return;
    }
    // rest_ must not be resized from here until onRest, since the read writes into its storage.
    header->readInto(header->rest_.data(), header->rest_.size(), &HeaderRead::onRest);
  }
  static void onRest(GObject* in, GAsyncResult* result, gpointer self) {
    auto* header = static_cast<HeaderRead*>(self);
    header->finish(readWhole(in, result, header->rest_.size())
                       ? parse(header->fixed_, header->rest_)
                       : Header{std::string("truncated PROXY header")});
  }
  void finish(Header header) {
    // Runs once for each header, on whichever path ends it. The object is gone afterwards, so
    // callers must not touch it after finish.
    done_(std::move(header));
    delete this;
  }

  GIOStream* stream_;
  GCancellable* cancellable_;
  std::function<void(Header)> done_;
  // Buffers are members, not locals, so that they last as long as the pending read.
  std::array<std::uint8_t, kFixedBytes> fixed_{};
  std::vector<std::uint8_t> rest_;
};

}  // namespace

// `done` gets the same "truncated PROXY header" for a short, failed or cancelled read. The stream
// is left open in every case.
void readHeader(GIOStream* stream, GCancellable* cancellable, std::function<void(Header)> done) {
  (new HeaderRead(stream, cancellable, std::move(done)))->start();
}

}  // namespace kivo::server::proxy_v2
