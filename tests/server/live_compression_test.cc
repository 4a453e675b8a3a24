// The real kivo_server's compressed replies, read off the wire: JSON of a
// kilobyte or more goes gzip-compressed to a client that takes gzip, plain to
// one that does not, and logos and short replies go as they are.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/server/server_process.h"

namespace kivo::server::testing {
namespace {

// A status of 0 means that no complete head was read, so a test can tell a lost reply from a
// refused one.
struct Reply {
  unsigned status = 0;
  std::string head;  // header names in lower case
  std::string body;
};

// Speaks HTTP over a bare socket, so no client library adds an Accept-Encoding of its own or
// inflates the body before the test sees it. Each line in `headers` must end with its own CRLF;
// the blank line that ends the head is added here.
Reply get(const ServerProcess& server, const std::string& path, const std::string& headers) {
  const auto& api = server.apiAddress();
  RawConnection connection(api.substr(0, api.rfind("/kivo-api")));
  connection.send("GET /kivo-api" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
  const std::string raw = connection.readReply(60'000);
  const auto end = raw.find("\r\n\r\n");
  if (end == std::string::npos) {
    return {};
  }
  // Only the head is lowered, for searching without regard to case; the body's bytes stay exact
  // for inflating and comparing.
  g_autofree char* head = g_ascii_strdown(raw.data(), static_cast<gssize>(end));
  return {statusOf(raw), head, raw.substr(end + 4)};
}

std::string inflated(const std::string& gzip) {
  std::unique_ptr<GZlibDecompressor, decltype(&g_object_unref)> decompressor(
      g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP), &g_object_unref);
  // The stream borrows the bytes of `gzip` without copying them, so the string must outlive it.
  std::unique_ptr<GInputStream, decltype(&g_object_unref)> plain(
      g_memory_input_stream_new_from_data(gzip.data(), static_cast<gssize>(gzip.size()), nullptr),
      &g_object_unref);
  // The converter stream takes its own references to both objects, so each unique_ptr drops only
  // the one it holds.
  std::unique_ptr<GInputStream, decltype(&g_object_unref)> stream(
      g_converter_input_stream_new(plain.get(), G_CONVERTER(decompressor.get())), &g_object_unref);
  std::string out;
  std::vector<char> buffer(64 * 1024);
  gssize read = 0;
  while ((read = g_input_stream_read(stream.get(), buffer.data(), buffer.size(), nullptr,
                                     nullptr)) > 0) {
    out.append(buffer.data(), static_cast<std::size_t>(read));
  }
  // A damaged or truncated body ends the loop with -1; 0 is the regular end of the stream.
  EXPECT_EQ(read, 0) << "the gzip body is whole";
  return out;
}

TEST(LiveCompression, JsonGoesCompressedToWhoTakesGzipAndPlainToOthers) {
  ServerProcess server({{"--demo-size", "2000"}, {{"KIVO_DEMO_PASSWORD", "pw"}}, {}});
  const std::string overview = "/businessdata/overview/types";
  const Reply plain = get(server, overview, "");
  ASSERT_EQ(plain.status, 200u);
  ASSERT_GT(plain.body.size(), std::size_t{100'000});

  struct Case {
    const char* name;
    std::string path;
    std::string acceptEncoding;  // the request's header; none when empty
    bool compressed;
    bool varies;  // whether the reply says it depends on Accept-Encoding
  };
  // A plain reply to the overview must carry Vary too, or a cache could hand one client's form to
  // another. "gzip;q=0" names gzip only to refuse it, so a mere search for the word would fail
  // that case.
  const std::vector<Case> cases = {
      {"gzip taken", overview, "gzip, deflate", true, true},
      {"gzip among others, by preference", overview, "br;q=1.0, gzip;q=0.5", true, true},
      {"no Accept-Encoding", overview, "", false, true},
      {"gzip refused", overview, "gzip;q=0, identity", false, true},
      {"only codings we do not make", overview, "br, zstd", false, true},
      {"a logo is compressed already", "/logos/1", "gzip", false, false},
      {"an error's short text", "/businessdata/business/999999", "gzip", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = get(
        server, c.path,
        c.acceptEncoding.empty() ? std::string() : "Accept-Encoding: " + c.acceptEncoding + "\r\n");
    // Without this, an empty reply would pass the cases that expect neither header.
    ASSERT_NE(reply.status, 0u);
    EXPECT_EQ(reply.head.find("content-encoding: gzip") != std::string::npos, c.compressed)
        << reply.head;
    EXPECT_EQ(reply.head.find("vary: accept-encoding") != std::string::npos, c.varies)
        << reply.head;
    if (c.path != overview) {
      continue;
    }
    if (c.compressed) {
      // For a plain body of 150,000 bytes, the compressed one must stay below 30,000.
      EXPECT_LT(reply.body.size(), plain.body.size() / 5);
      EXPECT_TRUE(inflated(reply.body) == plain.body) << "the same text once inflated";
    } else {
      EXPECT_TRUE(reply.body == plain.body);
    }
  }
}

}  // namespace
}  // namespace kivo::server::testing
