// The protocol as the client sees it, byte for byte, from the real
// kivo_server on each of its stores: the SQLite file and a real PostgreSQL
// (one throw-away cluster for the program, a database per case).
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "tests/server/server_process.h"
#include "tests/support/postgres_cluster.h"
#include "tests/temp_dir.h"

namespace kivo::server::testing {
namespace {

using json = nlohmann::ordered_json;
using kivo::test::PostgresCluster;
using kivo::test::TempDir;

constexpr const char* kPassword = "conformance-password";

// Which Authorization header a POST step carries: none, the real token with its signature altered,
// or the real token. The first two are both refused with 401 but with different texts, so they
// need separate steps.
enum class Auth { kNone, kForged, kSignedIn };

// One request and the reply it must get. The steps share one server and run in order, so the ids
// and contents a step expects depend on the steps before it; inserting or removing a create shifts
// the ids that later steps expect.
struct Step {
  const char* method;
  std::string path;  // below /kivo-api, with its query
  std::string body;
  // Has an effect only for POST, because a GET step is sent without body or authorization.
  Auth auth;
  unsigned status;
  // Compared as text and not as parsed JSON, so the order of keys counts, and so does leaving out
  // null fields: the business without a name comes back with no "name" key at all.
  std::string reply;  // the exact body
};

// Body for /createbusiness. The fixed values, such as "About" and "Ann", turn up again in the
// expected replies of kSteps, so a change here has to be made there too.
std::string business(const char* name, const char* type, const char* website = nullptr) {
  // The id of 0 is a placeholder, as the server hands out its own. Absent texts are turned into an
  // explicit JSON null, since a null char pointer cannot be converted to a JSON string.
  json body = {{"id", 0},
               {"name", name == nullptr ? json(nullptr) : json(name)},
               {"description", "About"},
               {"website", website == nullptr ? json(nullptr) : json(website)},
               {"type", type},
               {"contactName", "Ann"},
               {"contactEmail", nullptr},
               {"contactPhone", "(555) 123-4567"},
               {"notes", nullptr},
               {"locationName", "Downtown"},
               {"locationAddress", nullptr}};
  return body.dump();
}

// Body for both /createlisting and /editlisting. The name is put together from type and offer, so
// editing listing 1 to "retail" and "apprenticeship" also renames it to "retail apprenticeship",
// which the jobs overview then has to show.
std::string listing(int id, int businessId, const char* type, const char* offer) {
  json body = {{"businessId", businessId}, {"name", std::string(type) + " " + offer},
               {"description", "Work"},    {"type", type},
               {"offerType", offer},       {"wage", "$15/hour"},
               {"link", nullptr}};
  // An id of 0 means a new listing, whose body has no "id" key; any other id names the listing to
  // edit.
  if (id != 0) {
    body["id"] = id;
  }
  return body.dump();
}

// Serves businesses and listings alike, since the path decides which is deleted. A successful
// deletion answers with this same text, for example {"id":7}.
std::string deletion(int id) {
  return json{{"id", id}}.dump();
}

// Names sort ASCII letters without regard to case and everything else by
// code point ("_" before letters, "É" after them), ties by age; a deleted
// newest record's id is not given again; listings go with their business.
const std::vector<Step> kSteps = {
    {"GET", "/businessdata/businessnames", "", Auth::kNone, 200, "[]"},
    {"GET", "/businessdata/overview/types", "", Auth::kNone, 200, "{}"},
    {"GET", "/businessdata/overview/jobs", "", Auth::kNone, 200, "[]"},
    {"POST", "/createbusiness", business("Zeta", "food"), Auth::kNone, 401, "Not signed in"},
    {"POST", "/createbusiness", business("Zeta", "food"), Auth::kForged, 401,
     "Your sign-in is not valid or has expired. Please sign in again."},
    {"POST", "/createbusiness", business("Zeta", "food"), Auth::kSignedIn, 200, R"({"id":1})"},
    {"POST", "/createbusiness", business("alpha", "shop", "https://www.alpha.example/about"),
     Auth::kSignedIn, 200, R"({"id":2})"},
    {"POST", "/createbusiness", business("Beta", "food"), Auth::kSignedIn, 200, R"({"id":3})"},
    {"POST", "/createbusiness", business("_under", "other"), Auth::kSignedIn, 200, R"({"id":4})"},
    {"POST", "/createbusiness", business("\xc3\x89mile", "food"), Auth::kSignedIn, 200,
     R"({"id":5})"},
    {"POST", "/createbusiness", business("beta", "shop"), Auth::kSignedIn, 200, R"({"id":6})"},
    {"POST", "/createbusiness", business(nullptr, "food"), Auth::kSignedIn, 200, R"({"id":7})"},
    {"GET", "/businessdata/businessnames", "", Auth::kNone, 200,
     R"([{"id":4,"name":"_under"},{"id":2,"name":"alpha"},{"id":3,"name":"Beta"},)"
     R"({"id":6,"name":"beta"},{"id":1,"name":"Zeta"},{"id":5,"name":"Émile"}])"},
    {"GET", "/businessdata/overview/types?filters=shop,other", "", Auth::kNone, 200,
     R"({"shop":[{"id":2,"name":"alpha","description":"About",)"
     R"("website":"https://www.alpha.example/about","contactName":"Ann",)"
     R"("contactPhone":"(555) 123-4567","locationName":"Downtown"},)"
     R"({"id":6,"name":"beta","description":"About","contactName":"Ann",)"
     R"("contactPhone":"(555) 123-4567","locationName":"Downtown"}],)"
     R"("other":[{"id":4,"name":"_under","description":"About","contactName":"Ann",)"
     R"("contactPhone":"(555) 123-4567","locationName":"Downtown"}]})"},
    {"GET", "/businessdata/overview/types?filters=nonsense", "", Auth::kNone, 400,
     "Unknown business type in filters"},
    {"POST", "/createlisting", listing(0, 3, "retail", "job"), Auth::kSignedIn, 200, R"({"id":1})"},
    {"POST", "/createlisting", listing(0, 1, "education", "internship"), Auth::kSignedIn, 200,
     R"({"id":2})"},
    {"POST", "/createlisting", listing(0, 99, "retail", "job"), Auth::kSignedIn, 404,
     "Business not found"},
    {"POST", "/editlisting", listing(1, 3, "retail", "apprenticeship"), Auth::kSignedIn, 200,
     R"({"id":1})"},
    {"POST", "/editlisting", listing(99, 3, "retail", "job"), Auth::kSignedIn, 404,
     "Job listing not found"},
    {"POST", "/editlisting", listing(1, 99, "retail", "job"), Auth::kSignedIn, 404,
     "Business not found"},
    {"GET", "/businessdata/overview/jobs?typeFilters=retail,education&offerFilters=apprenticeship",
     "", Auth::kNone, 200,
     R"([{"id":3,"name":"Beta","description":"About","type":"food","contactName":"Ann",)"
     R"("contactPhone":"(555) 123-4567","locationName":"Downtown","listings":[{"id":1,)"
     R"("businessId":3,"name":"retail apprenticeship","description":"Work","type":"retail",)"
     R"("offerType":"apprenticeship","wage":"$15/hour"}]}])"},
    {"GET", "/businessdata/overview/jobs?typeFilters=juggling", "", Auth::kNone, 400,
     "Unknown job or offer type in filters"},
    {"GET", "/businessdata/businesses?businesses=1,99,1", "", Auth::kNone, 200,
     R"([{"id":1,"name":"Zeta","description":"About","type":"food","contactName":"Ann",)"
     R"("contactPhone":"(555) 123-4567","locationName":"Downtown","listings":[{"id":2,)"
     R"("businessId":1,"name":"education internship","description":"Work","type":"education",)"
     R"("offerType":"internship","wage":"$15/hour"}]}])"},
    {"GET", "/businessdata/businesses?businesses=x", "", Auth::kNone, 400, "Invalid business id"},
    {"GET", "/businessdata/business/7", "", Auth::kNone, 200,
     R"({"id":7,"description":"About","type":"food","contactName":"Ann",)"
     R"("contactPhone":"(555) 123-4567","locationName":"Downtown","listings":[]})"},
    {"GET", "/businessdata/business/99", "", Auth::kNone, 404, "Business not found"},
    {"GET", "/businessdata/business/abc", "", Auth::kNone, 404, "Business not found"},
    {"POST", "/editbusiness",
     R"({"id":2,"name":"Alpha","description":null,"website":null,"type":"shop",)"
     R"("contactName":null,"contactEmail":null,"contactPhone":null,"notes":null,)"
     R"("locationName":"Uptown","locationAddress":"1 Main St"})",
     Auth::kSignedIn, 200, R"({"id":2})"},
    {"GET", "/businessdata/business/2", "", Auth::kNone, 200,
     R"({"id":2,"name":"Alpha","type":"shop","locationName":"Uptown",)"
     R"("locationAddress":"1 Main St","listings":[]})"},
    {"POST", "/editbusiness", R"({"id":99,"type":"shop","locationName":"x"})", Auth::kSignedIn, 404,
     "Business not found"},
    {"POST", "/deletebusiness", deletion(7), Auth::kSignedIn, 200, R"({"id":7})"},
    {"POST", "/createbusiness", business("Eta", "food"), Auth::kSignedIn, 200, R"({"id":8})"},
    {"POST", "/deletebusiness", deletion(3), Auth::kSignedIn, 200, R"({"id":3})"},
    {"POST", "/deletebusiness", deletion(3), Auth::kSignedIn, 404, "Business not found"},
    {"POST", "/editlisting", listing(1, 1, "retail", "job"), Auth::kSignedIn, 404,
     "Job listing not found"},
    {"POST", "/deletelisting", deletion(2), Auth::kSignedIn, 200, R"({"id":2})"},
    {"POST", "/deletelisting", deletion(2), Auth::kSignedIn, 404, "Job listing not found"},
    {"POST", "/createlisting", listing(0, 8, "other", "job"), Auth::kSignedIn, 200, R"({"id":3})"},
    {"POST", "/createbusiness", "{", Auth::kSignedIn, 400, "Body is not valid JSON"},
    {"POST", "/createbusiness", "[]", Auth::kSignedIn, 400, "Body must be a JSON object"},
    {"GET", "/logos/1", "", Auth::kNone, 404, "No logo"},
    {"GET", "/clearbit/https%3A%2F%2Fwww.alpha.example", "", Auth::kNone, 404, "No logo"},
    {"GET", "/nowhere", "", Auth::kNone, 404, "Not found"},
    {"GET", "/createbusiness", "", Auth::kNone, 405, "Method not allowed"},
    {"POST", "/signin", R"({"username":"admin","password":"wrong"})", Auth::kNone, 401,
     "Invalid username or password"},
};

// The program's PostgreSQL, started once.
PostgresCluster& cluster() {
  // Started by the first call and kept until the program ends. Only PostgreSQL cases call this, so
  // a run limited to the SQLite case starts no cluster.
  static PostgresCluster running;
  return running;
}

// The arguments of a fresh store: a data directory, and for PostgreSQL a
// database of its own.
std::vector<std::string> storeArgs(const TempDir& data, const std::string& store,
                                   const std::string& name) {
  std::vector<std::string> args = {"--data", data.path().string()};
  // Has to match the name given to INSTANTIATE_TEST_SUITE_P. Without --database the server keeps
  // its data in the SQLite file, so a misspelt name would quietly test SQLite twice.
  if (store == "postgresql") {
    args.emplace_back("--database");
    // The cases share one cluster, so each passes a database name of its own, "steps" or "demo".
    args.push_back(cluster().createDatabase(name));
  }
  return args;
}

// The parameter is the name of the store, which storeArgs turns into server arguments.
class StoreConformance : public ::testing::TestWithParam<const char*> {};

// Returns the bare token, to which the caller adds "Bearer ".
std::string signIn(const ServerProcess& server) {
  auto reply = httpPost(server.apiAddress() + "/signin",
                        json{{"username", "admin"}, {"password", kPassword}}.dump());
  // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. After
  // a failed sign-in the error text is returned as the token, and the signed-in steps fail as
  // well.
  EXPECT_EQ(reply.status, 200u) << reply.body;
  return reply.body;
}

TEST_P(StoreConformance, EveryRequestGetsTheSameReply) {
  TempDir data;
  auto args = storeArgs(data, GetParam(), "steps");
  auto adduser = args;
  // Works on a copy, with the command and user name ahead of the store arguments, so that the
  // administrator lands in the same store the server opens afterwards.
  adduser.insert(adduser.begin(), {"adduser", "admin"});
  ASSERT_EQ(runServerCommand(adduser, std::string(kPassword) + "\n"), 0);
  ServerProcess server({args, {}, {}});
  auto token = signIn(server);
  // Failures do not stop the loop, and one failed create can upset many later steps, so the first
  // failure reported is the one to look at. An example of the dependence: business 3 owns listing
  // 1, so once that business is deleted, editing listing 1 has to give 404.
  for (std::size_t i = 0; i < kSteps.size(); ++i) {
    const auto& step = kSteps[i];
    auto url = server.apiAddress() + step.path;
    // Stays empty for Auth::kNone, so that the request goes out with no authorization at all.
    std::optional<std::string> authorization;
    if (step.auth == Auth::kSignedIn) {
      authorization = "Bearer " + token;
    } else if (step.auth == Auth::kForged) {
      // The signature's first character carries six of its bits, so any
      // other character there is another signature.
      auto forged = token;
      // The signature starts after the last dot. This is a reference into forged, so the next line
      // changes the copy in place and leaves token intact for later steps.
      auto& first = forged[forged.rfind('.') + 1];
      // Swapping 'A' for 'B' and anything else for 'A' makes sure the character really changes;
      // always writing 'A' would leave a signature that starts with 'A' valid.
      first = first == 'A' ? 'B' : 'A';
      authorization = "Bearer " + forged;
    }
    // The method is made a std::string because comparing two char pointers would compare addresses
    // and not text.
    auto reply =
        std::string(step.method) == "GET" ? httpGet(url) : httpPost(url, step.body, authorization);
    EXPECT_EQ(reply.status, step.status)
        << "step " << i << ": " << step.method << " " << step.path << ": " << reply.body;
    EXPECT_EQ(reply.body, step.reply) << "step " << i << ": " << step.method << " " << step.path;
  }
}

// The demo directory, logos included, reads the same from both stores; the
// reference is the SQLite store.
TEST(StoreConformanceDemo, TheDemoDirectoryReadsTheSameFromBoth) {
  TempDir referenceData;
  // Both servers get the demo password through the environment, and each fills a store of its own.
  ServerProcess reference({{"--demo", "--data", referenceData.path().string()},
                           {{"KIVO_DEMO_PASSWORD", kPassword}},
                           {}});
  TempDir data;
  auto args = storeArgs(data, "postgresql", "demo");
  // Added to args itself, since the same arguments are used again at the end to try a second load.
  args.emplace_back("--demo");
  ServerProcess server({args, {{"KIVO_DEMO_PASSWORD", kPassword}}, {}});
  std::vector<std::string> paths = {
      "/businessdata/businessnames",
      "/businessdata/overview/types",
      "/businessdata/overview/types?filters=food,outdoors",
      "/businessdata/overview/jobs",
      "/businessdata/overview/jobs?typeFilters=retail&offerFilters=job,internship",
      "/businessdata/businesses?businesses=5,3,60,61",
  };
  auto names = json::parse(httpGet(reference.apiAddress() + paths[0]).body);
  // Guards against an empty pass: with no businesses the loops below would compare next to
  // nothing.
  ASSERT_GT(names.size(), 50u);
  // The ids come from the reference alone and are used on both servers, so the two loads must
  // number their businesses alike. A business found only in PostgreSQL would show up as a
  // difference in the name list.
  for (const auto& entry : names) {
    auto id = std::to_string(entry["id"].get<std::int64_t>());
    paths.push_back("/businessdata/business/" + id);
    paths.push_back("/logos/" + id);
  }
  // The site is percent-encoded, with %3A for the colon and %2F for the slash, so that it stays a
  // single path segment.
  for (const auto& site : {"https%3A%2F%2Fwww.example.com", "http%3A%2F%2Fnowhere.example"}) {
    paths.push_back(std::string("/clearbit/") + site);
  }
  for (const auto& path : paths) {
    auto expected = httpGet(reference.apiAddress() + path);
    auto reply = httpGet(server.apiAddress() + path);
    // Compared with the reference and not with 200, so a path that has nothing to give, such as a
    // missing logo, must fail in the same way on both stores.
    EXPECT_EQ(reply.status, expected.status) << path;
    EXPECT_EQ(reply.contentType, expected.contentType) << path;
    // EXPECT_TRUE on the comparison keeps the raw bytes of a logo out of the failure message,
    // which EXPECT_EQ would print.
    EXPECT_TRUE(reply.body == expected.body) << path;
  }
  // A second --demo on a directory that holds data is refused.
  auto again = runServer(args, "");
  EXPECT_NE(again.status, 0);
  // A non-zero exit could have many causes; the message shows that the data already in the store
  // was the reason.
  EXPECT_NE(again.errors.find("holds data"), std::string::npos) << again.errors;
}

// The generator names the cases after their store, where the default would be a bare index. Test
// names may hold only letters, digits and underscores, which limits what a further store can be
// called here.
INSTANTIATE_TEST_SUITE_P(Stores, StoreConformance, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace kivo::server::testing
