// The real kivo_server's bounds on what one request may ask.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/server/server_process.h"

namespace kivo::server::testing {
namespace {

using json = nlohmann::json;

// Both ends are included: idList(1, 3) gives "1,2,3". A `first` above `last` gives an empty
// string.
std::string idList(std::int64_t first, std::int64_t last) {
  std::string list;
  for (auto id = first; id <= last; ++id) {
    list += (list.empty() ? "" : ",") + std::to_string(id);
  }
  return list;
}

TEST(LiveLimits, BusinessesAnswersEachIdOnceAndCapsTheirCount) {
  ServerProcess server({{"--demo"}, {{"KIVO_DEMO_PASSWORD", "pw"}}, {}});
  auto url = server.apiAddress() + "/businessdata/businesses?businesses=";

  // The ids come back in the order of their first mention: 2,1,2,2,1 gives 2, then 1.
  auto repeated = httpGet(url + "2,1,2,2,1");
  ASSERT_EQ(repeated.status, 200u) << repeated.body;
  auto businesses = json::parse(repeated.body);
  ASSERT_EQ(businesses.size(), 2u);
  EXPECT_EQ(businesses[0]["id"], 2);
  EXPECT_EQ(businesses[1]["id"], 1);

  // 5001 mentions of one id pass, so the cap of 1000 counts distinct ids, not list entries.
  std::string manyOfOne = "1";
  for (int i = 0; i < 5000; ++i) {
    manyOfOne += ",1";
  }
  auto one = httpGet(url + manyOfOne);
  ASSERT_EQ(one.status, 200u);
  EXPECT_EQ(json::parse(one.body).size(), 1u);

  // 1001 entries but 1000 distinct ids, exactly at the cap. One more distinct id, below, refuses
  // the whole request instead of trimming the list.
  auto atTheLimit = httpGet(url + idList(1, 1000) + ",1");
  ASSERT_EQ(atTheLimit.status, 200u) << atTheLimit.body;
  EXPECT_EQ(json::parse(atTheLimit.body).size(), 60u) << "unknown ids are skipped";
  auto beyond = httpGet(url + idList(1, 1001));
  EXPECT_EQ(beyond.status, 400u);
  EXPECT_EQ(beyond.body, "Too many business ids: at most 1000");
}

TEST(LiveLimits, BodiesAreRefusedWhileTheyStream) {
  ServerProcess server({{"--demo", "--font-service"}, {{"KIVO_DEMO_PASSWORD", "pw"}}, {}});
  auto origin = server.apiAddress().substr(0, server.apiAddress().rfind("/kivo-api"));
  // 4 GiB is 4294967296, one more than 32 bits can hold, so a length kept in a 32-bit integer
  // would wrap to 0. The operand is widened before the shift for the same reason.
  constexpr std::uint64_t kFourGiB = std::uint64_t{4} << 30;
  // The upload stops at 48 MiB at the latest; fewer bytes sent means the server answered first.
  constexpr std::size_t kGiveUpAt = std::size_t{48} << 20;
  struct Case {
    const char* method;
    std::string path;
    std::optional<std::uint64_t> length;  // none: chunked without end
    unsigned status;
    std::string headers;
  };
  // "/anything" gets 400 here but 404 for a GET without a body further down, so the body is
  // refused before the path is looked up. The declared 4 GiB gets 413 without credentials: its
  // size is judged before the sign-in. The chunked write declares no size, so it carries an
  // Authorization header to get as far as streaming.
  const Case cases[] = {
      {"POST", "/anything", kFourGiB, 400, ""},
      {"POST", "/anything", std::nullopt, 400, ""},
      {"POST", "/fonts/css2", kFourGiB, 400, ""},
      {"GET", "/kivo-api/businessdata/businessnames", kFourGiB, 400, ""},
      {"POST", "/kivo-api/createbusiness", kFourGiB, 413, ""},
      // Past the write limit while it streams: refused once 1 MiB has come.
      {"POST", "/kivo-api/createbusiness", std::nullopt, 413, "Authorization: Bearer x\r\n"},
  };
  for (const auto& c : cases) {
    auto outcome = endlessUpload(origin + c.path, c.method, c.length, kGiveUpAt, c.headers);
    EXPECT_EQ(outcome.status, c.status) << c.method << " " << c.path << ": " << outcome.reply;
    // Matching from the blank line on checks the entire body of the reply, not just its ending.
    EXPECT_TRUE(outcome.reply.ends_with(c.status == 413 ? "\r\n\r\nBody too large"
                                                        : "\r\n\r\nThis request takes no body"))
        << outcome.reply;
    EXPECT_LT(outcome.bytesSent, kGiveUpAt) << c.path << ": refused before the body ended";
  }
  // The server must still answer ordinary requests after cutting off these uploads.
  EXPECT_EQ(httpGet(server.apiAddress() + "/businessdata/businessnames").status, 200u);
  EXPECT_EQ(httpGet(origin + "/anything").status, 404u);
  server.stop();
  EXPECT_NE(server.log().find("POST /anything 400 "), std::string::npos) << server.log();
}

TEST(LiveLimits, SignInsAndWritesWithoutCredentialsAreRefusedBeforeTheirBodies) {
  ServerProcess server({{"--demo"}, {{"KIVO_DEMO_PASSWORD", "pw"}}, {}});
  auto origin = server.apiAddress().substr(0, server.apiAddress().rfind("/kivo-api"));
  struct Case {
    std::string path;
    std::string headers;
    unsigned status;
  };
  // 4097 is one byte above what a sign-in may carry; the test's end sends exactly 4096.
  const Case cases[] = {
      // A sign-in carries a name and a password, never kilobytes.
      {"/kivo-api/signin", "Content-Length: 4097\r\n", 413},
      // Nothing in the body of a write could make up for missing credentials.
      {"/kivo-api/createbusiness", "Content-Length: 1000\r\n", 401},
      {"/kivo-api/deletelisting", "Transfer-Encoding: chunked\r\n", 401},
  };
  for (const auto& c : cases) {
    RawConnection connection(origin);
    // The head alone: the body never comes.
    connection.send("POST " + c.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.headers + "\r\n");
    // A server that waited for the body before deciding would send no status within these five
    // seconds.
    auto reply = connection.readReply(5000);
    EXPECT_EQ(statusOf(reply), c.status) << c.path << ": " << reply;
  }
  auto refused = httpPost(server.apiAddress() + "/createbusiness", "{}");
  EXPECT_EQ(refused.status, 401u);
  EXPECT_EQ(refused.body, "Not signed in");
  std::string atTheLimit = R"({"username":"admin","password":")";
  // The opening text is 32 bytes and the closing quote and brace are 2, so 4062 letters fill the
  // body to 4096.
  atTheLimit += std::string(4096 - atTheLimit.size() - 2, 'x') + "\"}";
  ASSERT_EQ(atTheLimit.size(), 4096u);
  // The padded password is wrong, so this sign-in cannot succeed; the check only rules out a
  // refusal for size.
  EXPECT_NE(httpPost(server.apiAddress() + "/signin", atTheLimit).body, "Body too large")
      << "4 KiB are read";
  EXPECT_EQ(
      httpPost(server.apiAddress() + "/signin", R"({"username":"admin","password":"pw"})").status,
      200u);
}

}  // namespace
}  // namespace kivo::server::testing
