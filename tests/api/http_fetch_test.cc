// The one fetch under the API client and the image cache: how an exchange
// ends when it is cancelled or runs out of time, and that it ends once.
#include "runtime/net/http_fetch.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/loop/after_first_frame.h"
#include "runtime/net/gobject_ptr.h"
#include "tests/api/test_server.h"

namespace kivo::test {
namespace {

using namespace std::chrono_literals;

enum class Cancel { never, beforeStart, whileWaiting };
enum class Ending { reply, cancelled, timedOut };

struct EndingCase {
  const char* name;
  Cancel cancel;
  std::optional<std::chrono::milliseconds> deadline;
  Ending expected;
};

Ending endingOf(const net::FetchOutcome& outcome) {
  if (std::holds_alternative<net::FetchReply>(outcome))
    return Ending::reply;
  if (std::holds_alternative<net::FetchCancelled>(outcome))
    return Ending::cancelled;
  EXPECT_TRUE(std::holds_alternative<net::FetchTimedOut>(outcome)) << outcome.index();
  return Ending::timedOut;
}

// The process's peak resident memory so far, in KiB.
long peakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:"))
      return std::stol(line.substr(std::strlen("VmHWM:")));
  return 0;
}

// `size` bytes of `fill` in gzip at `level` (0 stores them as they are), fed
// to the compressor a mebibyte at a time so that the plain text never exists.
std::string gzipOf(std::size_t size, char fill, int level) {
  auto compressor = adopt(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, level));
  const std::string piece(std::size_t{1} << 20, fill);
  std::string out;
  std::vector<char> buffer(std::size_t{1} << 20);
  std::size_t left = size;
  for (;;) {
    const std::size_t take = std::min(left, piece.size());
    const GConverterFlags flags = take == left ? G_CONVERTER_INPUT_AT_END : G_CONVERTER_NO_FLAGS;
    gsize read = 0;
    gsize written = 0;
    const GConverterResult result =
        g_converter_convert(G_CONVERTER(compressor.get()), piece.data(), take, buffer.data(),
                            buffer.size(), flags, &read, &written, nullptr);
    out.append(buffer.data(), written);
    left -= read;
    if (result == G_CONVERTER_FINISHED)
      return out;
    EXPECT_NE(result, G_CONVERTER_ERROR);
    if (result == G_CONVERTER_ERROR)
      return out;
  }
}

class FetchEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(FetchEnding, EndsOnceAndOnlyAsCancelledOnceCancelled) {
  const EndingCase& c = GetParam();
  TestServer server;
  server.setReply({.body = "logo bytes", .delay = 300ms});
  auto cancellable = adopt(g_cancellable_new());
  if (c.cancel == Cancel::beforeStart)
    g_cancellable_cancel(cancellable.get());

  int calls = 0;
  std::optional<Ending> ending;
  net::fetch({.uri = server.apiAddress() + "/logos/1",
              .deadline = c.deadline,
              .cancellable = cancellable.get()},
             [&](net::FetchOutcome outcome) {
               ++calls;
               ending = endingOf(outcome);
             });
  EXPECT_EQ(calls, 0) << "never before fetch() returns";
  if (c.cancel == Cancel::whileWaiting) {
    runFor(50ms);
    g_cancellable_cancel(cancellable.get());
  }
  ASSERT_TRUE(runUntil([&] { return calls > 0; }, 5s));
  // Past the server's late reply: nothing more arrives.
  runFor(500ms);
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(ending.has_value());
  EXPECT_EQ(*ending, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FetchEnding,
    ::testing::Values(
        EndingCase{"Answered", Cancel::never, std::nullopt, Ending::reply},
        EndingCase{"CancelledBeforeItStarts", Cancel::beforeStart, std::nullopt, Ending::cancelled},
        EndingCase{"CancelledWhileWaiting", Cancel::whileWaiting, std::nullopt, Ending::cancelled},
        EndingCase{"PastItsDeadline", Cancel::never, 100ms, Ending::timedOut}),
    [](const auto& info) { return std::string(info.param.name); });

// The program holds its first exchanges until its first frame is drawn: none
// is sent while held, and released they go out in the order they were asked
// for; one cancelled while held ends as cancelled, once, and is never sent.
TEST(FetchHold, HeldExchangesWaitUnsentAndGoOutInOrderOnRelease) {
  TestServer server;
  auto cancelled = adopt(g_cancellable_new());
  std::vector<std::string> endings;
  const auto record = [&endings](std::string name) {
    return [&endings, name](net::FetchOutcome outcome) {
      endings.push_back(name + (std::holds_alternative<net::FetchReply>(outcome) ? " answered"
                                : std::holds_alternative<net::FetchCancelled>(outcome)
                                    ? " cancelled"
                                    : " failed"));
    };
  };

  // One connection, so that the order the server sees is the order of sending.
  auto session = adopt(net::newSession(1));
  guint perHost = 0;
  g_object_get(session.get(), "max-conns-per-host", &perHost, nullptr);
  ASSERT_EQ(perHost, 1u) << "the cap is given as the session is made";
  runtime::AfterFirstFrame firstFrame;
  net::fetch({.uri = server.apiAddress() + "/first", .session = session.get()}, record("first"));
  net::fetch({.uri = server.apiAddress() + "/dropped",
              .cancellable = cancelled.get(),
              .session = session.get()},
             record("dropped"));
  net::fetch({.uri = server.apiAddress() + "/second", .session = session.get()}, record("second"));
  g_cancellable_cancel(cancelled.get());
  // The cancellable may go before the release: the hold keeps its own reference.
  cancelled.reset();
  runFor(300ms);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(endings.empty());

  firstFrame.open();
  ASSERT_TRUE(runUntil([&] { return endings.size() == 3; }, 5s));
  runFor(100ms);
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[0].path, "/kivo-api/first");
  EXPECT_EQ(server.requests()[1].path, "/kivo-api/second");
  EXPECT_EQ(std::count(endings.begin(), endings.end(), "dropped cancelled"), 1);
  EXPECT_EQ(std::count(endings.begin(), endings.end(), "first answered"), 1);
  EXPECT_EQ(std::count(endings.begin(), endings.end(), "second answered"), 1);

  // Not held any more: an exchange goes out at once.
  net::fetch({.uri = server.apiAddress() + "/third"}, record("third"));
  ASSERT_TRUE(runUntil([&] { return endings.size() == 4; }, 5s));
  EXPECT_EQ(endings.back(), "third answered");
}

// A reply's size limit counts the bytes it decodes to, whatever came over the
// wire: a stored gzip body just at the limit (larger than it on the wire) is
// read whole, and one that inflates far beyond it (a hostile server's gzip
// bomb) fails as a plain body over the limit does, without the process ever
// holding the inflated text.
TEST(FetchLimit, CountsDecodedBytesWhateverTheEncoding) {
  constexpr std::size_t kLimit = std::size_t{1} << 20;
  constexpr std::size_t kBombBytes = std::size_t{256} << 20;
  const std::string atLimit(kLimit, 'x');
  struct Case {
    const char* name;
    std::string body;
    bool gzip;
    bool read;  // else refused as over the limit
    ScriptedReply::Delivery delivery = ScriptedReply::Delivery::whole;
  };
  const std::vector<Case> cases = {
      {"plain at the limit", atLimit, false, true},
      {"plain over the limit", atLimit + "x", false, false},
      {"plain over the limit, chunked", atLimit + "x", false, false,
       ScriptedReply::Delivery::chunked},
      {"stored gzip at the limit", gzipOf(kLimit, 'x', 0), true, true},
      {"gzip inflating far over the limit", gzipOf(kBombBytes, '\0', 9), true, false},
  };
  ASSERT_GT(cases[3].body.size(), kLimit) << "the stored form is larger on the wire";
  ASSERT_LT(cases[4].body.size(), kLimit) << "the bomb is small on the wire";

  TestServer server;
  auto fetchBody = [&](const Case& c) {
    std::map<std::string, std::string> headers;
    if (c.gzip)
      headers["Content-Encoding"] = "gzip";
    server.setReply(
        {.body = c.body, .contentType = "text/plain", .delivery = c.delivery, .headers = headers});
    std::optional<net::FetchOutcome> outcome;
    net::fetch({.uri = server.apiAddress() + "/reply", .maxBodyBytes = kLimit},
               [&](net::FetchOutcome o) { outcome = std::move(o); });
    EXPECT_TRUE(runUntil([&] { return outcome.has_value(); }, 60s));
    return outcome;
  };

  std::string overLimitDetail;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long peakBefore = peakResidentKb();
    std::optional<net::FetchOutcome> outcome = fetchBody(c);
    ASSERT_TRUE(outcome.has_value());
    if (c.read) {
      auto* reply = std::get_if<net::FetchReply>(&*outcome);
      ASSERT_NE(reply, nullptr) << "ended as " << outcome->index();
      EXPECT_TRUE(reply->takeBody() == atLimit);
      continue;
    }
    const auto* failure = std::get_if<net::FetchFailure>(&*outcome);
    ASSERT_NE(failure, nullptr) << "ended as " << outcome->index();
    if (overLimitDetail.empty())
      overLimitDetail = failure->detail;
    EXPECT_EQ(failure->detail, overLimitDetail) << "the same error as a plain body over it";
    // Reading stops at the limit: the peak grows by a few reads at most.
    EXPECT_LT(peakResidentKb() - peakBefore, 64 * 1024);
  }
  EXPECT_FALSE(overLimitDetail.empty());
  // The client offers gzip, so a server may compress what it sends.
  ASSERT_FALSE(server.requests().empty());
  const auto& headers = server.requests().front().headers;
  const auto accepted = headers.find("accept-encoding");
  ASSERT_NE(accepted, headers.end());
  EXPECT_NE(accepted->second.find("gzip"), std::string::npos);
}

}  // namespace
}  // namespace kivo::test
