/*
 * Exercises DirectoryApi inside the test process, over a real SQLite file and without a socket.
 * Requests go as plain values through respond(), which hands back a shared reply; sign-in is also
 * driven in its separate steps, so that a test can change the password between them. The API
 * refers to the runner and the runner to the store, which fixes the order of building and tearing
 * down. Time is the fixture's now_, so token ages are set and not waited for.
 */
#include "server/directory_api.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <nlohmann/json.hpp>

#include "server/password_hash.h"
#include "server/reply_compression.h"
#include "server/store/sqlite_store.h"

namespace kivo::server {
namespace {

using json = nlohmann::ordered_json;

// In seconds, as the token dates are: kNow + 3600 is an hour later. Being fixed, it keeps the
// token checks independent of the machine's clock.
constexpr std::int64_t kNow = 1'700'000'000;

// A fresh database in a temporary directory with one administrator, and the
// protocol on top of it.
class DirectoryApiTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    // GLib replaces the X's with a unique suffix and gives the caller the string, so it is copied
    // into dir_ before being freed.
    gchar* dir = g_dir_make_tmp("kivo-api-test-XXXXXX", nullptr);
    dir_ = dir;
    g_free(dir);
    db_ = std::make_unique<SqliteStore>(dir_ + "/db.sqlite3");
    // The password is dated one second before the token signed below. A token signed in the same
    // second as a password change is refused, so kNow here would make token_ useless.
    db_->setUser("admin", hashPassword("right"), kNow - 1);
    runner_ = std::make_unique<InPlaceRunner>(*db_);
    // The lambda reads now_ at each call, so a test moves the API's clock by assigning to the
    // member.
    api_ = std::make_unique<DirectoryApi>(*runner_, TokenSigner(std::string(32, 'k')),
                                          [this] { return now_; });
    // Signed directly with the API's own key, which spares the tests a sign-in. The two keys must
    // stay equal, or each write sent with token_ gets 401.
    token_ = TokenSigner(std::string(32, 'k')).sign("admin", kNow, kNow + 3600);
  }
  // Takes things down in the reverse order of SetUp(), since each object holds a reference to the
  // one built before it. The store has to be closed before its files are removed.
  void TearDown() override {
    api_.reset();
    runner_.reset();
    db_.reset();
    // SQLite keeps the -wal and -shm files beside the database in write-ahead mode. g_rmdir()
    // removes only an empty directory, so they are removed too; if one does not exist, the failed
    // removal is ignored.
    for (const char* name : {"db.sqlite3", "db.sqlite3-wal", "db.sqlite3-shm"}) {
      g_remove((dir_ + "/" + name).c_str());
    }
    g_rmdir(dir_.c_str());
  }

  // Copies the reply out of its shared pointer. Tests that ask whether two requests got the very
  // same reply call respond() themselves, as a copy has lost that.
  ApiReply get(const std::string& path, const std::string& query = "") {
    return *api_->respond(*db_, {"GET", path, query, std::nullopt, ""});
  }
  ApiReply post(const std::string& path, const std::string& body,
                std::optional<std::string> token) {
    return *api_->respond(*db_, {"POST", path, "", std::move(token), body});
  }
  // Sends the token held in token_ at the time of the call. To send another token, or none, a test
  // passes the dumped body and the token to the overload above.
  ApiReply post(const std::string& path, const json& body) {
    return post(path, body.dump(), token_);
  }
  // Uses EXPECT because ASSERT needs a function returning void. After a failed check the body is
  // still parsed, and a plain text error then makes json::parse() throw, which ends the test.
  json getJson(const std::string& path, const std::string& query = "") {
    auto reply = get(path, query);
    EXPECT_EQ(reply.status, 200u) << path << "?" << query << ": " << reply.body;
    EXPECT_EQ(reply.contentType, kJsonType);
    return json::parse(reply.body);
  }

  static json businessBody(const std::string& name, const std::string& type) {
    return {{"id", 0},
            {"name", name},
            {"description", "About " + name},
            {"website", "https://www." + name + ".example/about"},
            {"type", type},
            {"contactName", "Ann"},
            {"contactEmail", nullptr},
            {"contactPhone", "(555) 123-4567"},
            {"notes", nullptr},
            {"locationName", "Downtown"},
            {"locationAddress", nullptr}};
  }
  // Has no id, which /createlisting accepts; for /editlisting the caller has to add one, or the
  // answer is 400.
  static json listingBody(std::int64_t businessId, const std::string& type,
                          const std::string& offer) {
    return {{"businessId", businessId}, {"name", type + " " + offer},
            {"description", "Work"},    {"type", type},
            {"offerType", offer},       {"wage", "$15/hour"},
            {"link", nullptr}};
  }
  std::int64_t create(const std::string& path, const json& body) {
    auto reply = post(path, body);
    EXPECT_EQ(reply.status, 200u) << reply.body;
    return json::parse(reply.body)["id"].get<std::int64_t>();
  }

  std::string dir_;
  std::unique_ptr<SqliteStore> db_;
  std::unique_ptr<InPlaceRunner> runner_;
  std::unique_ptr<DirectoryApi> api_;
  std::string token_;
  std::int64_t now_ = kNow;
};

TEST_F(DirectoryApiTest, OverviewOfTypesGroupsByTypeWithoutTypeMember) {
  auto bakery = create("/createbusiness", businessBody("bakery", "food"));
  create("/createbusiness", businessBody("arcade", "entertainment"));
  // The capital matters: by plain byte order "Diner" would come before "bakery", so only an order
  // that ignores case passes the checks below.
  auto diner = create("/createbusiness", businessBody("Diner", "food"));
  create("/createlisting", listingBody(bakery, "retail", "job"));

  auto all = getJson("/businessdata/overview/types");
  // Groups in the types' order, businesses by name regardless of case.
  ASSERT_EQ(all.size(), 2u);
  // The ordered json type keeps the members as the reply has them, so begin() is the first group
  // sent. A type that sorts its keys would put entertainment first whatever the server did.
  EXPECT_EQ(all.begin().key(), "food");
  EXPECT_EQ(all["food"][0]["id"], bakery);
  EXPECT_EQ(all["food"][1]["id"], diner);
  EXPECT_FALSE(all["food"][0].contains("type"));
  // The bakery does have a listing, so the member is missing because the overview omits it, not
  // because there is nothing to show.
  EXPECT_FALSE(all["food"][0].contains("listings"));
  EXPECT_FALSE(all["food"][0].contains("contactEmail")) << "absent fields are left out";

  auto entertainment = getJson("/businessdata/overview/types", "filters=entertainment");
  EXPECT_EQ(entertainment.size(), 1u);
  EXPECT_TRUE(entertainment.contains("entertainment"));
  EXPECT_EQ(getJson("/businessdata/overview/types", "filters=").size(), 2u);
  // Type names are compared with their case: "Food" is unknown, and one unknown name refuses the
  // whole query although "food" is valid.
  EXPECT_EQ(get("/businessdata/overview/types", "filters=food,Food").status, 400u);
}

TEST_F(DirectoryApiTest, OverviewOfJobsCarriesOnlyMatchingListings) {
  auto shop = create("/createbusiness", businessBody("shop", "shop"));
  auto farm = create("/createbusiness", businessBody("farm", "outdoors"));
  auto retailJob = create("/createlisting", listingBody(shop, "retail", "job"));
  create("/createlisting", listingBody(shop, "education", "internship"));
  auto retailIntern = create("/createlisting", listingBody(shop, "retail", "internship"));
  create("/createlisting", listingBody(farm, "maintenance", "apprenticeship"));
  create("/createbusiness", businessBody("empty", "other"));

  // An empty list of listings leaves them unchecked and tests the business alone, as for the farm,
  // whose listing's id is not kept.
  struct Case {
    std::string query;
    std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> expected;  // business, listings
  };
  const Case cases[] = {
      {"typeFilters=retail", {{shop, {retailJob, retailIntern}}}},
      {"typeFilters=retail&offerFilters=internship", {{shop, {retailIntern}}}},
      {"offerFilters=apprenticeship", {{farm, {}}}},
      {"typeFilters=manufacturing", {}},
  };
  for (const auto& c : cases) {
    auto reply = getJson("/businessdata/overview/jobs", c.query);
    // Stops the test on a wrong size, because the loop below indexes the reply by the expected
    // positions.
    ASSERT_EQ(reply.size(), c.expected.size()) << c.query;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(reply[i]["id"], c.expected[i].first) << c.query;
      for (std::size_t k = 0; k < c.expected[i].second.size(); ++k) {
        EXPECT_EQ(reply[i]["listings"][k]["id"], c.expected[i].second[k]) << c.query;
      }
    }
  }
  // No filter: both businesses with a listing, the one without none.
  auto all = getJson("/businessdata/overview/jobs");
  ASSERT_EQ(all.size(), 2u);
  // The farm comes first although it was created second, so index 1 is the shop, here with its
  // three listings of both types.
  EXPECT_EQ(all[1]["listings"].size(), 3u);
  EXPECT_EQ(all[1]["listings"][0]["businessId"], shop);
}

TEST_F(DirectoryApiTest, BusinessesInAskedOrderAndSingleBusiness) {
  auto a = create("/createbusiness", businessBody("a", "food"));
  auto b = create("/createbusiness", businessBody("b", "shop"));
  create("/createlisting", listingBody(b, "retail", "job"));

  // With a as 1 and b as 2 this asks for 2,999,1. The reply keeps that order and passes over 999,
  // where the path for a single business answers 404.
  auto some = getJson("/businessdata/businesses",
                      "businesses=" + std::to_string(b) + ",999," + std::to_string(a));
  ASSERT_EQ(some.size(), 2u);
  EXPECT_EQ(some[0]["id"], b);
  EXPECT_EQ(some[0]["type"], "shop");
  EXPECT_EQ(some[1]["id"], a);
  EXPECT_EQ(getJson("/businessdata/businesses", "businesses=").size(), 0u);
  // A word that is no number refuses the whole list, while an unknown number is only skipped.
  EXPECT_EQ(get("/businessdata/businesses", "businesses=1,x").status, 400u);

  auto one = getJson("/businessdata/business/" + std::to_string(b));
  EXPECT_EQ(one["listings"].size(), 1u);
  // A business without listings carries an empty array; the member is not left out as the null
  // fields are.
  EXPECT_EQ(getJson("/businessdata/business/" + std::to_string(a))["listings"], json::array());
  // An unknown id, an id that is no number, an empty id and an unknown path get the same status,
  // each with a plain text body and not JSON.
  for (const char* path : {"/businessdata/business/999", "/businessdata/business/abc",
                           "/businessdata/business/", "/nothing"}) {
    auto reply = get(path);
    EXPECT_EQ(reply.status, 404u) << path;
    EXPECT_EQ(reply.contentType, kTextType);
  }
  auto names = getJson("/businessdata/businessnames");
  // The ids can be written out because a fresh database numbers its businesses from 1.
  EXPECT_EQ(names, json::parse(R"([{"id":1,"name":"a"},{"id":2,"name":"b"}])"));
}

TEST_F(DirectoryApiTest, LogosByIdAndByWebsiteHost) {
  auto id = create("/createbusiness", businessBody("bakery", "food"));
  create("/createbusiness", businessBody("nologo", "food"));
  // The length is given because the data holds a zero byte: built from the literal alone, the
  // string would end after four of its nine bytes.
  db_->setLogo(id, {"image/png", std::string("\x89PNG\0data", 9)});

  auto logo = get("/logos/" + std::to_string(id));
  EXPECT_EQ(logo.status, 200u);
  EXPECT_EQ(logo.contentType, "image/png");
  EXPECT_EQ(logo.body, std::string("\x89PNG\0data", 9));
  // Number 2 is the "nologo" business: it exists, but has no logo to serve.
  EXPECT_EQ(get("/logos/2").status, 404u);

  // The site as the client's form sends it, after the server decoded the path.
  for (const char* site : {"https://www.bakery.example", "http://bakery.example/menu",
                           "BAKERY.example", "www.bakery.example"}) {
    EXPECT_EQ(get(std::string("/clearbit/") + site).status, 200u) << site;
  }
  // An empty site, a business without a logo and a host that no business has are answered alike.
  for (const char* site : {"", "https://nologo.example", "https://other.example"}) {
    EXPECT_EQ(get(std::string("/clearbit/") + site).status, 404u) << site;
  }
}

TEST_F(DirectoryApiTest, WritesEditAndDeleteWithCascade) {
  auto id = create("/createbusiness", businessBody("shop", "shop"));
  auto listing = create("/createlisting", listingBody(id, "retail", "job"));
  db_->setLogo(id, {"image/png", "x"});

  auto edited = businessBody("renamed", "other");
  edited["id"] = id;
  // The quote would end a string pasted into an SQL statement. The text has to come back
  // unchanged, and the table has to be there for the reads that follow.
  edited["notes"] = "'; DROP TABLE businesses; --";
  EXPECT_EQ(post("/editbusiness", edited).status, 200u);
  auto business = getJson("/businessdata/business/" + std::to_string(id));
  EXPECT_EQ(business["name"], "renamed");
  EXPECT_EQ(business["type"], "other");
  EXPECT_EQ(business["notes"], "'; DROP TABLE businesses; --");

  auto listingEdit = listingBody(id, "education", "apprenticeship");
  listingEdit["id"] = listing;
  // Null in an edit clears the stored "$15/hour"; the member is then absent from the reply.
  listingEdit["wage"] = nullptr;
  EXPECT_EQ(post("/editlisting", listingEdit).status, 200u);
  business = getJson("/businessdata/business/" + std::to_string(id));
  EXPECT_EQ(business["listings"][0]["type"], "education");
  EXPECT_FALSE(business["listings"][0].contains("wage"));

  EXPECT_EQ(post("/deletebusiness", json{{"id", id}}).status, 200u);
  EXPECT_EQ(get("/businessdata/business/" + std::to_string(id)).status, 404u);
  EXPECT_EQ(get("/logos/" + std::to_string(id)).status, 404u);
  EXPECT_EQ(getJson("/businessdata/overview/jobs").size(), 0u);
  // The listing went with its business.
  EXPECT_EQ(post("/deletelisting", json{{"id", listing}}).status, 404u);
}

TEST_F(DirectoryApiTest, WritesToUnknownRecordsAre404) {
  auto id = create("/createbusiness", businessBody("shop", "shop"));
  auto unknownBusiness = businessBody("x", "shop");
  unknownBusiness["id"] = 999;
  auto listingOfUnknown = listingBody(999, "retail", "job");
  // Names an existing business, so that the 404 below can only be about the listing's own id.
  auto unknownListing = listingBody(id, "retail", "job");
  unknownListing["id"] = 999;
  const std::pair<std::string, json> cases[] = {
      {"/editbusiness", unknownBusiness},    {"/deletebusiness", json{{"id", 999}}},
      {"/createlisting", listingOfUnknown},  {"/editlisting", unknownListing},
      {"/deletelisting", json{{"id", 999}}},
  };
  for (const auto& [path, body] : cases) {
    EXPECT_EQ(post(path, body).status, 404u) << path;
  }
  // A missing id makes the body invalid, hence 400; 404 is kept for a well-formed id that matches
  // no record.
  auto noId = listingBody(id, "retail", "job");
  EXPECT_EQ(post("/editlisting", noId).status, 400u);
}

TEST_F(DirectoryApiTest, WritesWithoutAValidTokenAreRefusedAndChangeNothing) {
  auto id = create("/createbusiness", businessBody("shop", "shop"));
  auto before = getJson("/businessdata/business/" + std::to_string(id));
  TokenSigner other(std::string(32, 'x'));
  auto expired = TokenSigner(std::string(32, 'k')).sign("admin", kNow - 7200, kNow - 1);
  // Rightly signed and not expired, but for a name without an account: a good signature alone is
  // not enough.
  auto ghost = TokenSigner(std::string(32, 'k')).sign("ghost", kNow, kNow + 60);
  auto tampered = token_;
  // Flips the lowest bit of the third character after the first dot. The length stays the same, so
  // the token differs in content only.
  tampered[tampered.find('.') + 3] ^= 1;

  // nullopt stands for a request without a token, "" for one with an empty token; both must be
  // refused.
  const std::optional<std::string> tokens[] = {
      std::nullopt, "", other.sign("admin", kNow, kNow + 60), expired, ghost, tampered};
  auto edit = businessBody("changed", "food");
  edit["id"] = id;
  for (const auto& token : tokens) {
    const std::pair<std::string, json> writes[] = {
        {"/createbusiness", businessBody("new", "food")},
        {"/editbusiness", edit},
        {"/deletebusiness", json{{"id", id}}},
        {"/createlisting", listingBody(id, "retail", "job")},
        {"/deletelisting", json{{"id", 1}}},
    };
    // The listing with id 1 does not exist, and still its deletion has to give 401 and not 404:
    // the token is judged before the record is looked up.
    for (const auto& [path, body] : writes) {
      auto reply = post(path, body.dump(), token);
      EXPECT_EQ(reply.status, 401u) << path << " " << token.value_or("(none)");
      EXPECT_FALSE(reply.body.empty());
    }
  }
  // Compares the whole record with the one read before the attempts, so a change to any member it
  // shows would be noticed.
  EXPECT_EQ(getJson("/businessdata/business/" + std::to_string(id)), before);
  EXPECT_EQ(getJson("/businessdata/businessnames").size(), 1u);
  EXPECT_EQ(
      post("/createbusiness", businessBody("bearer", "food").dump(), "Bearer " + token_).status,
      200u);
}

TEST_F(DirectoryApiTest, RepliesFollowChangesMadeByAnotherProcess) {
  // The two reads that follow put their replies in the cache. Without them the later reads would
  // be made afresh and prove nothing about stale ones.
  create("/createbusiness", businessBody("first", "food"));
  EXPECT_EQ(getJson("/businessdata/businessnames").size(), 1u);
  EXPECT_EQ(getJson("/businessdata/overview/types").size(), 1u);
  {
    // A second connection to the same file takes the part of the other process: its write does not
    // pass through api_, which has to learn of it from the database.
    SqliteStore other(dir_ + "/db.sqlite3");
    Business business;
    business.name = "second";
    business.type = "shop";
    business.locationName = "here";
    other.createBusiness(business);
  }
  EXPECT_EQ(getJson("/businessdata/businessnames").size(), 2u);
  EXPECT_EQ(getJson("/businessdata/overview/types").size(), 2u);
}

TEST_F(DirectoryApiTest, InvalidBodiesAre400AndStoreNothing) {
  // Only the capital in the type is wrong, so the message must be about that member.
  auto body = businessBody("bad", "Food");
  auto reply = post("/createbusiness", body);
  EXPECT_EQ(reply.status, 400u);
  EXPECT_EQ(reply.body, "type is not a known value");
  EXPECT_EQ(post("/createbusiness", "{", token_).status, 400u);
  EXPECT_EQ(getJson("/businessdata/businessnames").size(), 0u);
}

TEST_F(DirectoryApiTest, SignIn) {
  auto reply = post("/signin", R"({"username":"admin","password":"right"})", std::nullopt);
  ASSERT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.contentType, kTextType);
  auto claims = TokenSigner(std::string(32, 'k')).verify(reply.body, kNow);
  ASSERT_TRUE(claims.has_value());
  EXPECT_EQ(claims->username, "admin");
  // The end of the lifetime is exclusive: a token issued at kNow is already refused at exactly
  // kNow + kTokenLifetime.
  EXPECT_FALSE(
      TokenSigner(std::string(32, 'k')).verify(reply.body, kNow + DirectoryApi::kTokenLifetime));

  // A wrong password and an unknown name get the same status and text, so the reply does not tell
  // which names exist.
  for (const char* body : {R"({"username":"admin","password":"wrong"})",
                           R"({"username":"nobody","password":"right"})"}) {
    auto refused = post("/signin", body, std::nullopt);
    EXPECT_EQ(refused.status, 401u);
    EXPECT_EQ(refused.body, "Invalid username or password");
  }
  EXPECT_EQ(post("/signin", "{}", std::nullopt).status, 400u);
  // A known path asked with the wrong method gives 405, where an unknown path gives 404.
  EXPECT_EQ(get("/signin").status, 405u);
  EXPECT_EQ(get("/createbusiness").status, 405u);
}

TEST_F(DirectoryApiTest, APasswordChangeEndsTheTokensIssuedBeforeIt) {
  // Hides the fixture's create(): this one takes the token to send and returns the status, since a
  // refusal is an expected outcome here.
  auto create = [&](const std::string& token) {
    return post("/createbusiness", businessBody("bakery", "food").dump(), token).status;
  };
  ASSERT_EQ(create(token_), 200u);
  // Changed within the token's second.
  db_->setUser("admin", hashPassword("changed"), kNow);
  // Token and password are both dated kNow, and a tie counts against the token.
  EXPECT_EQ(create(token_), 401u) << "issued for the old password";

  // now_ is still kNow, the second for which token_ has just been refused, so the new token has to
  // be told from it by more than the clock's reading.
  auto signIn = post("/signin", R"({"username":"admin","password":"changed"})", std::nullopt);
  ASSERT_EQ(signIn.status, 200u);
  EXPECT_EQ(create(signIn.body), 200u) << "a sign-in in the same second still counts";
}

// A read's reply is kept under what it was asked, however it was written:
// a query worded differently is no way around the cache, and a parameter no
// read takes is refused.
TEST_F(DirectoryApiTest, ReadsAreKeptUnderWhatTheyAskAndRefuseParametersTheyDoNotTake) {
  create("/createbusiness", businessBody("shop", "shop"));
  // Returns the shared reply itself and not a copy, so that comparing two results tells whether
  // both came from one cache entry.
  auto respond = [&](const std::string& path, const std::string& query) {
    return api_->respond(*db_, {"GET", path, query, std::nullopt, ""});
  };
  struct Same {
    const char* path;
    const char* query;
    const char* reworded;
  };
  for (auto c :
       {Same{"/businessdata/overview/types", "filters=food,shop", "filters=shop,food,food"},
        Same{"/businessdata/overview/types", "", "filters="},
        Same{"/businessdata/overview/jobs", "typeFilters=retail&offerFilters=job",
             "offerFilters=job,job&typeFilters=retail"},
        Same{"/businessdata/businesses", "businesses=2,1", "businesses=2,1,2,,1"}}) {
    auto first = respond(c.path, c.query);
    ASSERT_EQ(first->status, 200u) << c.path << "?" << c.query << ": " << first->body;
    // Order and repeats do not matter in filters, nor does the order of the parameters. For
    // businesses, 2,1,2,,1 comes down to 2,1: blanks and later repeats are dropped, the order of
    // first mention stays.
    EXPECT_EQ(respond(c.path, c.reworded), first) << c.path << "?" << c.reworded;
  }
  EXPECT_NE(respond("/businessdata/businesses", "businesses=1,2"),
            respond("/businessdata/businesses", "businesses=2,1"))
      << "the asked order is the reply's";

  // A parameter that another read takes is as unknown as an invented one: filters belongs to the
  // types overview, not to jobs. An empty value, as in "x=", does not excuse it.
  for (auto [path, query] : {std::pair{"/businessdata/overview/types", "x=1"},
                             {"/businessdata/overview/types", "filters=food&x=1"},
                             {"/businessdata/overview/jobs", "filters=food"},
                             {"/businessdata/businesses", "businesses=1&x="},
                             {"/businessdata/businessnames", "x=1"},
                             {"/businessdata/business/1", "x=1"}}) {
    auto reply = respond(path, query);
    EXPECT_EQ(reply->status, 400u) << path << "?" << query;
    EXPECT_EQ(reply->body, "Unknown query parameter");
  }
}

// A read's gzip form is made with the reply and kept with it in the cache:
// asked again it is the same reply, and a write brings a new one of both forms.
TEST_F(DirectoryApiTest, AReadsCompressedFormIsKeptWithItUntilTheDataChanges) {
  // Twenty businesses make the body long enough to reach kCompressFromBytes, which the assertion
  // below makes sure of.
  for (int i = 0; i < 20; ++i) {
    create("/createbusiness", businessBody("shop" + std::to_string(i), "food"));
  }
  const ApiRequest request{"GET", "/businessdata/overview/types", "", std::nullopt, ""};
  SharedReply first = api_->respond(*db_, request);
  ASSERT_GE(first->body.size(), kCompressFromBytes);
  ASSERT_FALSE(first->gzipBody.empty());
  EXPECT_LT(first->gzipBody.size(), first->body.size());
  EXPECT_EQ(api_->respond(*db_, request), first) << "kept, not made again";

  create("/createbusiness", businessBody("another", "food"));
  SharedReply changed = api_->respond(*db_, request);
  // first is still held here, so its address cannot have been given to the new reply and the
  // comparison is reliable.
  EXPECT_NE(changed, first);
  EXPECT_NE(changed->body, first->body);
  // Compressing the new body again gives the same bytes, which shows that the gzip form was made
  // from this body and not kept from the old one.
  EXPECT_EQ(changed->gzipBody, gzipped(changed->body, kCompressionLevel));
}

// The password is checked off the main loop, and may change meanwhile.
TEST_F(DirectoryApiTest, ASignInWhosePasswordChangesWhileItIsCheckedGetsNoToken) {
  auto create = [&](const std::string& token) {
    return post("/createbusiness", businessBody("bakery", "food").dump(), token).status;
  };
  ApiRequest request{"POST", "/signin", "", std::nullopt,
                     R"({"username":"admin","password":"right"})"};
  struct Case {
    const char* what;
    std::int64_t secondsLater;  // when the check ends, after the change
  };
  for (auto c : {Case{"in the change's second", 0}, Case{"a second later", 1}}) {
    db_->setUser("admin", hashPassword("right"), now_);
    auto started = api_->startSignIn(*db_, request);
    // A reference into started, which therefore has to live until finishSignIn() returns.
    // std::get() throws if the sign-in was answered at once and there is no check to run.
    auto& check = std::get<DirectoryApi::PasswordCheck>(started);
    // Compared before the change below, so matched is true and finishSignIn() has to find out by
    // itself that the password is no longer the one checked.
    bool matched = check.matches();
    db_->setUser("admin", hashPassword("other"), now_);
    now_ += c.secondsLater;
    auto reply = api_->finishSignIn(*db_, check, matched);
    EXPECT_EQ(reply.status, 401u) << c.what;
    // Reached only when the expectation above has failed; it then tells whether the token given
    // would also have worked.
    if (reply.status == 200u) {
      EXPECT_EQ(create(reply.body), 401u) << c.what << ": the token outlived the change";
    }
    // Moves past the dates used so far. The first round runs at kNow; the second sets its password
    // at kNow + 2, finishes at kNow + 3 and leaves the clock at kNow + 5.
    now_ += 2;
  }

  // Changed after the check's end: the token is dated before the change.
  db_->setUser("admin", hashPassword("right"), now_);
  now_ += 2;
  auto started = api_->startSignIn(*db_, request);
  auto& check = std::get<DirectoryApi::PasswordCheck>(started);
  auto reply = api_->finishSignIn(*db_, check, check.matches());
  ASSERT_EQ(reply.status, 200u);
  token_ = reply.body;
  ASSERT_EQ(create(token_), 200u);
  // Sign-in, first write and this change share the second kNow + 7. The token is accepted before
  // the change and refused after it, with the clock standing still.
  db_->setUser("admin", hashPassword("other"), now_);
  EXPECT_EQ(create(token_), 401u);
}

// A database that has gone away under a session still open on it.
class AwayStore : public SqliteStore {
 public:
  using SqliteStore::SqliteStore;
  // The rest is inherited, so the store opens the fixture's real file and fails only when asked
  // for its version, which is enough to turn the health reply into 503.
  Version version() override { throw StoreUnavailable("the database is restarting"); }
};

TEST_F(DirectoryApiTest, HealthSaysWhetherTheStoreAnswersAndNothingElse) {
  std::optional<ApiReply> answered;
  // The in-place runner calls back before checkHealth() returns, so the local may be captured by
  // reference and read on the next line.
  api_->checkHealth([&](ApiReply reply) { answered = std::move(reply); });
  ASSERT_TRUE(answered.has_value());
  EXPECT_EQ(answered->status, 200u);
  EXPECT_EQ(answered->body, "OK");

  AwayStore away(dir_ + "/db.sqlite3");
  InPlaceRunner runner(away);
  DirectoryApi api(runner, TokenSigner(std::string(32, 'k')), [this] { return now_; });
  // Emptied so that the first answer cannot pass for the second.
  answered.reset();
  api.checkHealth([&](ApiReply reply) { answered = std::move(reply); });
  ASSERT_TRUE(answered.has_value());
  EXPECT_EQ(answered->status, 503u);
  EXPECT_EQ(answered->retryAfter, 1u);
  // The body is the fixed text and not the exception's message, which stays inside the server.
  EXPECT_EQ(answered->body, kStoreUnavailable);
}

}  // namespace
}  // namespace kivo::server
