// kivo_server copy: a school's SQLite directory into PostgreSQL and back,
// and an online backup of a directory a server is using.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/server/server_process.h"
#include "tests/support/postgres_cluster.h"
#include "tests/temp_dir.h"

namespace kivo::server::testing {
namespace {

using json = nlohmann::ordered_json;
using kivo::test::PostgresCluster;
using kivo::test::TempDir;

constexpr const char* kPassword = "copy-test-password";

// The first request's reply decides the rest: a server listing ids 4 and 7 gives the three fixed
// paths plus a business and a logo path for each, seven in all. A reply that isn't JSON makes
// json::parse throw, so a broken listing can't pass as an empty one.
std::vector<std::string> readPaths(const ServerProcess& server) {
  std::vector<std::string> paths = {"/businessdata/businessnames", "/businessdata/overview/types",
                                    "/businessdata/overview/jobs"};
  for (const auto& entry : json::parse(httpGet(server.apiAddress() + paths[0]).body)) {
    auto id = std::to_string(entry["id"].get<std::int64_t>());
    paths.push_back("/businessdata/business/" + id);
    paths.push_back("/logos/" + id);
  }
  return paths;
}

// Paths come from the expected server alone; a business found only on the other one shows up as a
// difference in the name list. Statuses are compared too, so a path that fails on one server must
// fail alike on the other. The bodies go through EXPECT_TRUE because EXPECT_EQ would print whole
// logos on a mismatch.
void expectSameReads(const ServerProcess& expected, const ServerProcess& server) {
  for (const auto& path : readPaths(expected)) {
    auto want = httpGet(expected.apiAddress() + path);
    auto got = httpGet(server.apiAddress() + path);
    EXPECT_EQ(got.status, want.status) << path;
    EXPECT_TRUE(got.body == want.body) << path;
  }
}

// Only the name varies. The id is sent as 0, and callers take the real one from the reply.
json businessBody(const std::string& name) {
  return {{"id", 0},
          {"name", name},
          {"description", nullptr},
          {"website", nullptr},
          {"type", "food"},
          {"contactName", nullptr},
          {"contactEmail", nullptr},
          {"contactPhone", nullptr},
          {"notes", nullptr},
          {"locationName", "l"},
          {"locationAddress", nullptr}};
}

TEST(StoreCopy, ASchoolMovesIntoPostgresqlAndBackWithItsIdsLogosAndSignIns) {
  PostgresCluster cluster;
  TempDir school;
  // Both outlive the first server: the token is tried on the moved data, and the id is the mark
  // that later ids must pass.
  std::string token;
  std::int64_t newest = 0;
  {
    // This server's scope closes before the copy, so here the directory is copied at rest; the
    // backup test below covers one in use.
    ServerProcess server(
        {{"--demo", "--data", school.path().string()}, {{"KIVO_DEMO_PASSWORD", kPassword}}, {}});
    token = httpPost(server.apiAddress() + "/signin",
                     json{{"username", "admin"}, {"password", kPassword}}.dump())
                .body;
    // The newest business goes: its id is not to be given again.
    newest = json::parse(httpPost(server.apiAddress() + "/createbusiness",
                                  businessBody("newest").dump(), "Bearer " + token)
                             .body)["id"];
    ASSERT_EQ(httpPost(server.apiAddress() + "/deletebusiness", json{{"id", newest}}.dump(),
                       "Bearer " + token)
                  .status,
              200u);
  }
  auto district = cluster.createDatabase("district");
  auto copied =
      runServer({"copy", "--from", "sqlite:" + school.path().string(), "--to", district}, "");
  ASSERT_EQ(copied.status, 0) << copied.errors;
  EXPECT_NE(copied.errors.find("copied 60 businesses"), std::string::npos) << copied.errors;

  // Copying again into a directory that holds data is refused.
  auto again =
      runServer({"copy", "--from", "sqlite:" + school.path().string(), "--to", district}, "");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.errors.find("holds data"), std::string::npos) << again.errors;

  // Started only after both copies, as the reference for what the directory held.
  ServerProcess original({{"--data", school.path().string()}, {}, {}});
  {
    // The signing key moved into the database: a sign-in made before the
    // move still counts, served from a data directory of its own.
    TempDir elsewhere;
    ServerProcess moved({{"--data", elsewhere.path().string(), "--database", district}, {}, {}});
    expectSameReads(original, moved);
    auto created = httpPost(moved.apiAddress() + "/createbusiness", businessBody("after").dump(),
                            "Bearer " + token);
    ASSERT_EQ(created.status, 200u) << created.body;
    // Guards the id counter, not just the rows. If the deleted business had id 61, the highest row
    // left would be 60, and counting on from the rows would hand out 61 again; the expected id is
    // 62.
    EXPECT_EQ(json::parse(created.body)["id"], newest + 1);
  }

  // The way back starts from a database that has since gained the business "after". The returned
  // directory is therefore compared with a server on that database, as the original directory
  // lacks the new row.
  TempDir back;
  ASSERT_EQ(
      runServer({"copy", "--from", district, "--to", "sqlite:" + back.in("school")}, "").status, 0);
  ServerProcess fromDistrict({{"--data", school.path().string(), "--database", district}, {}, {}});
  ServerProcess returned({{"--data", back.in("school")}, {}, {}});
  expectSameReads(fromDistrict, returned);
}

TEST(StoreCopy, ABackupOfADirectoryInUseIsWholeAndKeepsItsSignIns) {
  TempDir school;
  // Stays up until the test ends, so the copy runs while the directory is open and the comparison
  // can still ask the live server.
  ServerProcess server(
      {{"--demo", "--data", school.path().string()}, {{"KIVO_DEMO_PASSWORD", kPassword}}, {}});
  auto token = httpPost(server.apiAddress() + "/signin",
                        json{{"username", "admin"}, {"password", kPassword}}.dump())
                   .body;
  TempDir backups;
  auto made = runServer(
      {"copy", "--from", "sqlite:" + school.path().string(), "--to", "sqlite:" + backups.in("b")},
      "");
  ASSERT_EQ(made.status, 0) << made.errors;
  ServerProcess restored({{"--data", backups.in("b")}, {}, {}});
  // Has to come before the create request below, which adds a business to the restored side only.
  expectSameReads(server, restored);
  // The key went along: the sign-in made on the original counts here.
  EXPECT_EQ(httpPost(restored.apiAddress() + "/createbusiness", businessBody("x").dump(),
                     "Bearer " + token)
                .status,
            200u);
}

}  // namespace
}  // namespace kivo::server::testing
