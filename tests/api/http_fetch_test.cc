// The one fetch under the API client and the image cache: how an exchange
// ends when it is cancelled or runs out of time, and that it ends once.
#include "runtime/net/http_fetch.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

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
  net::holdExchanges();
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

  net::releaseExchanges();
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

}  // namespace
}  // namespace kivo::test
