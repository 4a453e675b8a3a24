// The one fetch under the API client and the image cache: how an exchange
// ends when it is cancelled or runs out of time, and that it ends once.
#include "runtime/net/http_fetch.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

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

}  // namespace
}  // namespace kivo::test
