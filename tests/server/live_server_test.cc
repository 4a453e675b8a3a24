// The real kivo_server on loopback, driven over HTTP.
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <set>

#include "tests/server/business_body.h"
#include "tests/server/server_process.h"
#include "tests/std_regex.h"
#include "tests/temp_dir.h"

namespace kivo::server::testing {
namespace {

using json = nlohmann::ordered_json;
using kivo::test::TempDir;

// The whole reply body is the token, which callers hand to httpPost for requests that need a
// login. A failed sign-in is only recorded here and the error body is returned, since ASSERT
// macros cannot be used in a function that returns a value.
std::string signIn(const ServerProcess& server, const std::string& password) {
  auto reply = httpPost(server.apiAddress() + "/signin",
                        json{{"username", "admin"}, {"password", password}}.dump());
  EXPECT_EQ(reply.status, 200u) << reply.body;
  return reply.body;
}

TEST(LiveServer, DemoDirectoryIsRealisticAndComplete) {
  ServerProcess server({{"--demo"}, {{"KIVO_DEMO_PASSWORD", ""}}, {}});
  // The generated password is printed once, before the address.
  std::string password;
  // The marker is ten characters long, so at + 10 is the first character of the password, which
  // runs to the end of the line. If no line has the marker, the password stays empty and the
  // length check below ends the test before a pointless sign-in.
  for (const auto& line : server.startLines()) {
    if (auto at = line.find("password: "); at != std::string::npos) {
      password = line.substr(at + 10);
    }
  }
  ASSERT_GE(password.size(), 12u);
  EXPECT_FALSE(signIn(server, password).empty());

  auto types = json::parse(httpGet(server.apiAddress() + "/businessdata/overview/types").body);
  EXPECT_EQ(types.size(), 6u);
  std::vector<std::int64_t> ids;
  int withLogo = 0;
  bool accent = false;
  bool ampersand = false;
  // Collects each optional member that at least one business lacks. Seven names are probed below,
  // so a final size of 7 means that each of them is missing somewhere.
  std::set<std::string> absent;
  // Accepts "(555) 123-4567" and nothing around it, because regex_match has to cover the whole
  // string.
  const std::regex phone(R"(\(\d{3}\) \d{3}-\d{4})");
  for (auto& [type, group] : types.items()) {
    for (auto& business : group) {
      ids.push_back(business["id"]);
      auto name = business["name"].get<std::string>();
      accent = accent || name.find("é") != std::string::npos;
      ampersand = ampersand || name.find(" & ") != std::string::npos;
      for (const char* member : {"description", "website", "contactEmail", "contactPhone", "notes",
                                 "locationAddress", "contactName"}) {
        if (!business.contains(member)) {
          absent.insert(member);
        }
      }
      if (business.contains("contactPhone")) {
        EXPECT_TRUE(std::regex_match(business["contactPhone"].get<std::string>(), phone));
      }
      if (business.contains("website")) {
        EXPECT_TRUE(business["website"].get<std::string>().starts_with("https://"));
        EXPECT_TRUE(business["website"].get<std::string>().ends_with(".example"));
      }
      // Not every business has a logo, so another status is no failure here; only the replies with
      // status 200 are counted and examined.
      auto logo = httpGet(server.apiAddress() + "/logos/" + std::to_string(ids.back()));
      if (logo.status == 200) {
        ++withLogo;
        EXPECT_EQ(logo.contentType, "image/png");
        // A PNG file starts with byte 0x89 followed by the letters PNG, so this checks the data
        // itself and not just the declared content type.
        EXPECT_EQ(logo.body.substr(0, 4), "\x89PNG");
      }
    }
  }
  EXPECT_EQ(ids.size(), 60u);
  EXPECT_TRUE(accent);
  EXPECT_TRUE(ampersand);
  EXPECT_EQ(absent.size(), 7u) << "every optional field is absent somewhere";
  // Both bounds are strict: 46 to 59 logos pass, so at least one of the 60 businesses has to be
  // without one.
  EXPECT_GT(withLogo, 45);
  EXPECT_LT(withLogo, 60);

  auto jobs = json::parse(httpGet(server.apiAddress() + "/businessdata/overview/jobs").body);
  std::set<std::string> jobTypes;
  std::set<std::string> offerTypes;
  std::size_t listings = 0;
  for (auto& business : jobs) {
    for (auto& listing : business["listings"]) {
      jobTypes.insert(listing["type"]);
      offerTypes.insert(listing["offerType"]);
      ++listings;
    }
  }
  EXPECT_EQ(jobTypes.size(), 7u);
  EXPECT_EQ(offerTypes.size(), 3u);
  // The listing count may vary between 130 and 170 inclusive, while the sets above must hold
  // exactly 7 job types and 3 offer types.
  EXPECT_GE(listings, 130u);
  EXPECT_LE(listings, 170u);
}

TEST(LiveServer, SyntheticDirectoryHasTheAskedSize) {
  ServerProcess server({{"--demo-size", "300"}, {{"KIVO_DEMO_PASSWORD", "pw"}}, {}});
  auto names = json::parse(httpGet(server.apiAddress() + "/businessdata/businessnames").body);
  EXPECT_EQ(names.size(), 300u);
  auto jobs = json::parse(httpGet(server.apiAddress() + "/businessdata/overview/jobs").body);
  std::size_t listings = 0;
  for (auto& business : jobs) {
    listings += business["listings"].size();
  }
  // Two listings per business on average, 300 × 2 = 600; how they are spread over the businesses
  // is not checked.
  EXPECT_EQ(listings, 600u);
}

TEST(LiveServer, WritesOverHttpAndTheLogKeepsNoSecrets) {
  const std::string password = "correct horse 42";
  ServerProcess server({{"--demo"}, {{"KIVO_DEMO_PASSWORD", password}}, {}});
  for (const auto& line : server.startLines()) {
    EXPECT_EQ(line.find(password), std::string::npos) << "a given password is not echoed";
  }
  // The umlauts and the ampersand must survive the round trip through JSON and storage, and
  // "Söhne" later serves as the marker for request bodies in the log.
  auto body = minimalBusinessBody("Zürich & Söhne").dump();
  // The same body is accepted with a token further down, so the missing token is what causes this
  // 401.
  EXPECT_EQ(httpPost(server.apiAddress() + "/createbusiness", body).status, 401u);
  EXPECT_EQ(httpPost(server.apiAddress() + "/signin",
                     json{{"username", "admin"}, {"password", "wrong"}}.dump())
                .status,
            401u);
  auto token = signIn(server, password);
  auto created = httpPost(server.apiAddress() + "/createbusiness", body, token);
  ASSERT_EQ(created.status, 200u) << created.body;
  auto id = json::parse(created.body)["id"].get<std::int64_t>();

  auto business = httpGet(server.apiAddress() + "/businessdata/business/" + std::to_string(id));
  EXPECT_EQ(business.contentType, "application/json; charset=utf-8");
  EXPECT_EQ(json::parse(business.body)["name"], "Zürich & Söhne");

  // One byte over 1 MiB, 1,048,577 in all. The valid token is sent along so that the size, not a
  // missing login, decides the answer.
  auto tooLarge =
      httpPost(server.apiAddress() + "/createbusiness", std::string(1024 * 1024 + 1, ' '), token);
  EXPECT_EQ(tooLarge.status, 413u);
  EXPECT_EQ(tooLarge.body, "Body too large");
  // Control bytes in a path reach the log escaped, never as they came.
  {
    RawConnection raw(server.apiAddress().substr(0, server.apiAddress().rfind("/kivo-api")));
    raw.send("GET /kivo-api/\x1b[2J\x1b]0;x\x07\\ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // Any status will do here; the log check below expects a 404 for this request.
    EXPECT_NE(statusOf(raw.readReply(5000)), 0u);
  }

  // The server is stopped before its log is searched, so it is no longer writing while the checks
  // run.
  server.stop();
  auto log = server.log();
  EXPECT_EQ(log.find(password), std::string::npos);
  EXPECT_EQ(log.find(token), std::string::npos);
  // Looks for the last dot-separated part of the token on its own, "c" for "a.b.c", so a token
  // logged in pieces is caught too. Without a dot, npos + 1 wraps to 0 and the whole token is
  // searched for again.
  EXPECT_EQ(log.find(token.substr(token.rfind('.') + 1)), std::string::npos);
  EXPECT_EQ(log.find("Söhne"), std::string::npos) << "no bodies in the log";
  EXPECT_NE(log.find("POST /kivo-api/signin 200 "), std::string::npos);
  EXPECT_NE(log.find("POST /kivo-api/createbusiness 401 "), std::string::npos);
  EXPECT_NE(log.find("GET /kivo-api/businessdata/business/" + std::to_string(id) + " 200 "),
            std::string::npos);
  // The doubled backslashes are C++ escapes: the log holds a literal \x1b. The backslash from the
  // request appears as \x5c, which keeps it apart from the backslashes that the escaping adds.
  EXPECT_NE(log.find("GET /kivo-api/\\x1b[2J\\x1b]0;x\\x07\\x5c 404 "), std::string::npos) << log;
  EXPECT_EQ(log.find_first_of("\x1b\x07"), std::string::npos);
}

TEST(LiveServer, ClearbitTakesThePercentEncodedWebsite) {
  ServerProcess server({{"--demo"}, {{"KIVO_DEMO_PASSWORD", "pw"}}, {}});
  auto types = json::parse(httpGet(server.apiAddress() + "/businessdata/overview/types").body);
  int checked = 0;
  for (auto& [type, group] : types.items()) {
    for (auto& business : group) {
      // Once five websites are checked, the remaining businesses are skipped without further
      // requests; a break would leave only the inner loop.
      if (!business.contains("website") || checked >= 5) {
        continue;
      }
      auto logo = httpGet(server.apiAddress() + "/logos/" + business["id"].dump());
      gchar* site =
          g_uri_escape_string(business["website"].get<std::string>().c_str(), nullptr, FALSE);
      auto byWebsite = httpGet(server.apiAddress() + "/clearbit/" + site);
      g_free(site);
      // Both routes must agree even when the business has no logo, so status and body are compared
      // with the reply by id and not with fixed values.
      EXPECT_EQ(byWebsite.status, logo.status);
      EXPECT_EQ(byWebsite.body, logo.body);
      ++checked;
    }
  }
  // Guards against a loop that passes because it found too few websites to compare.
  EXPECT_EQ(checked, 5);
  EXPECT_EQ(httpGet(server.apiAddress() + "/clearbit/").status, 404u);
  EXPECT_EQ(httpGet(server.apiAddress() + "/clearbit/https%3A%2F%2Fwww.google.com").status, 404u);
}

TEST(LiveServer, DataDirectoryKeepsKeyAndAccountsPrivateAcrossRestarts) {
  TempDir data;
  ASSERT_EQ(runServerCommand({"adduser", "admin", "--data", data.path()}, "s3cret-pw\n"), 0);
  ASSERT_NE(runServerCommand({"adduser", "admin", "--data", data.path()}, "\n"), 0)
      << "an empty password is refused";
  std::string token;
  {
    // The block ends this server's lifetime before another one is started on the same directory;
    // only the token is carried over.
    ServerProcess server({{"--data", data.path()}, {}, {}});
    token = signIn(server, "s3cret-pw");
    EXPECT_EQ(
        httpPost(server.apiAddress() + "/createbusiness", minimalBusinessBody("kept").dump(), token)
            .status,
        200u);
  }
  for (const char* name : {"signing.key", "velmora.sqlite3"}) {
    GStatBuf st;
    ASSERT_EQ(g_stat(data.in(name).c_str(), &st), 0) << name;
    // The mask drops the file type bits from st_mode, leaving the permissions: read and write for
    // the owner, nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  GStatBuf st;
  ASSERT_EQ(g_stat(data.path().c_str(), &st), 0);
  // Only the group and other bits matter for the directory: 0700 gives 0 and passes, 0750 gives
  // 050 and fails.
  EXPECT_EQ(st.st_mode & 0077, 0u);

  // The first server's token is used without signing in again, so it is accepted only if what
  // verifies it was kept in the data directory.
  ServerProcess again({{"--data", data.path()}, {}, {}});
  EXPECT_EQ(
      httpPost(again.apiAddress() + "/createbusiness", minimalBusinessBody("second").dump(), token)
          .status,
      200u)
      << "a token outlives a restart";
  auto names = json::parse(httpGet(again.apiAddress() + "/businessdata/businessnames").body);
  EXPECT_EQ(names.size(), 2u);
  EXPECT_THROW(ServerProcess({{"--data", data.path(), "--demo"}, {}, {}}), std::runtime_error)
      << "--demo refuses a directory that holds data";
}

TEST(LiveServer, AWriteRefusedByALockedDatabaseLeavesLaterWritesSeen) {
  TempDir data;
  ASSERT_EQ(runServerCommand({"adduser", "admin", "--data", data.path()}, "password\n"), 0);
  ServerProcess server({{"--data", data.path()}, {}, {}});
  auto token = signIn(server, "password");
  auto overview = [&] {
    return httpGet(server.apiAddress() + "/businessdata/overview/types").body;
  };
  // Without this first read, the overview at the end could be built afresh and would say nothing
  // about a stale cached copy.
  overview();  // cached from here on

  // Another process holds the write lock past the server's busy timeout.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(data.in("velmora.sqlite3").c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes SQLite's write lock at once, whereas a plain BEGIN would wait for the
  // first statement that needs one.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(httpPost(server.apiAddress() + "/createbusiness", minimalBusinessBody("refused").dump(),
                     token)
                .status,
            500u);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  ASSERT_EQ(
      httpPost(server.apiAddress() + "/createbusiness", minimalBusinessBody("after").dump(), token)
          .status,
      200u);
  auto shops = json::parse(overview())["shop"];
  // Exactly one shop means that "after" is visible and "refused" left no trace. The assertion also
  // protects the index below.
  ASSERT_EQ(shops.size(), 1u) << "the overview shows the write";
  EXPECT_EQ(shops[0]["name"], "after");
}

TEST(LiveServer, AFailedStartLeavesNoDemoDirectoryBehind) {
  GError* error = nullptr;
  GSocket* taken =
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error);
  ASSERT_NE(taken, nullptr);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 lets the system pick a free port; the actual number is read back from the bound socket
  // below.
  GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
  ASSERT_TRUE(g_socket_bind(taken, any, FALSE, nullptr));
  ASSERT_TRUE(g_socket_listen(taken, nullptr));
  GSocketAddress* bound = g_socket_get_local_address(taken, nullptr);
  auto port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));

  TempDir temporary;
  // TMPDIR points the server at an empty directory of the test's own, so anything it leaves behind
  // can be seen there.
  auto result = runServer({"--demo", "--listen", "127.0.0.1:" + std::to_string(port)}, "",
                          {{"TMPDIR", temporary.path()}, {"KIVO_DEMO_PASSWORD", "pw"}});
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.errors.find("cannot listen"), std::string::npos) << result.errors;
  GDir* dir = g_dir_open(temporary.path().c_str(), 0, nullptr);
  ASSERT_NE(dir, nullptr);
  // g_dir_read_name skips "." and "..", so null means an empty directory. The name belongs to the
  // GDir and has to be used before g_dir_close.
  const char* left = g_dir_read_name(dir);
  EXPECT_EQ(left, nullptr) << left;
  g_dir_close(dir);

  g_object_unref(bound);
  g_object_unref(any);
  g_object_unref(loopback);
  g_object_unref(taken);
}

TEST(LiveServer, ServesHttpsWithTheGivenCertificate) {
  TempDir dir;
  auto cert = dir.in("cert.pem");
  auto key = dir.in("key.pem");
  auto command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
      "-days 1 -subj /CN=127.0.0.1 -keyout " +
      key + " -out " + cert;
  // The spawn call's return value only tells whether openssl could be run; its own result arrives
  // in status, which starts at -1 so that it cannot pass for success unset.
  gint status = -1;
  ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr));
  ASSERT_EQ(status, 0);

  ServerProcess server(
      {{"--demo", "--cert", cert, "--key", key}, {{"KIVO_DEMO_PASSWORD", "pw"}}, {}});
  ASSERT_TRUE(server.apiAddress().starts_with("https://127.0.0.1:")) << server.apiAddress();
  // The certificate is self-signed, so the client is given that same file to verify the server
  // against.
  auto names = httpGet(server.apiAddress() + "/businessdata/businessnames", cert);
  EXPECT_EQ(names.status, 200u);
  EXPECT_EQ(json::parse(names.body).size(), 60u);
  // An unknown certificate is refused by a verifying client.
  EXPECT_THROW(httpGet(server.apiAddress() + "/businessdata/businessnames"), std::runtime_error);
}

TEST(LiveServer, FontServiceServesTheInstalledFonts) {
  ServerProcess server({{"--demo", "--font-service"}, {{"KIVO_DEMO_PASSWORD", "pw"}}, {}});
  ASSERT_FALSE(server.fontAddress().empty());
  struct Case {
    const char* family;
    const char* face;
  };
  for (auto c : {Case{"Noto+Sans+Display:wght@500", "font-weight: 500"},
                 Case{"Material+Icons", "font-family: 'Material Icons'"}}) {
    auto css = httpGet(server.fontAddress() + "/css2?family=" + c.family);
    ASSERT_EQ(css.status, 200u) << c.family << ": " << css.body;
    EXPECT_EQ(css.contentType, "text/css; charset=utf-8");
    EXPECT_NE(css.body.find(c.face), std::string::npos) << css.body;
    std::smatch url;
    // The capture is the address inside url(...). The match refers into css.body, which therefore
    // has to stay alive and unchanged while url is used.
    ASSERT_TRUE(
        std::regex_search(css.body, url, std::regex(R"(url\(([^)]+)\) format\('truetype'\))")));
    EXPECT_EQ(url[1].str().find(':'), std::string::npos)
        << "relative to the stylesheet, whatever Host the request named: " << url[1];
    gchar* resolved = g_uri_resolve_relative((server.fontAddress() + "/css2").c_str(),
                                             url[1].str().c_str(), G_URI_FLAGS_NONE, nullptr);
    auto font = httpGet(resolved);
    g_free(resolved);
    EXPECT_EQ(font.status, 200u);
    EXPECT_EQ(font.contentType, "font/ttf");
    // The explicit length is needed because the literal starts with a NUL byte; without it the
    // expected string would be empty.
    EXPECT_EQ(font.body.substr(0, 4), std::string("\0\1\0\0", 4)) << "a TrueType file";
  }
  std::string manyWeights = "family=Noto+Sans+Display:wght@500";
  // Adds four bytes per round, so the query grows to about 16 KB and names the same weight 4,001
  // times.
  for (int i = 0; i < 4000; ++i) {
    manyWeights += ";500";
  }
  for (const std::string& query :
       {std::string(), std::string("family=Comic+Sans"),
        std::string("family=Noto+Sans+Display:wght@550"),
        std::string("family=Material+Icons:ital@1"),
        std::string("family=Material+Icons&family=Material+Icons"),
        std::string("family=Noto+Sans+Display:wght@400;500;400"), manyWeights}) {
    // The query is cut to 80 characters in the message, so a failure of the long one stays
    // readable.
    EXPECT_EQ(httpGet(server.fontAddress() + "/css2?" + query).status, 400u) << query.substr(0, 80);
  }
  EXPECT_EQ(httpGet(server.fontAddress() + "/s/materialicons/700.ttf").status, 404u);

  // The stylesheet request that succeeds above must give 404 on a server started without
  // --font-service.
  ServerProcess without({{"--demo"}, {{"KIVO_DEMO_PASSWORD", "pw"}}, {}});
  EXPECT_EQ(httpGet(without.fontAddress() + "/css2?family=Material+Icons").status, 404u);
}

}  // namespace
}  // namespace kivo::server::testing
