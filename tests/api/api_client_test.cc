/*
 * Drives the API client against a scripted test server and checks both sides: the request that
 * goes out and the single completion that comes back. Two tables feed the parameterised tests, one
 * of operations with their expected request, the other of failures with the outcome expected per
 * family. A row's function calls the client, then settle() turns the loop until the request
 * completes and flattens its result through a describe() overload into plain text. The remaining
 * tests cover filters, charsets, the cutting of long texts, tokens, size bounds and bad addresses.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "app/core/api_logic.h"
#include "app/core/http_exchange.h"
#include "tests/api/test_server.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using Delivery = test::ScriptedReply::Delivery;

// Compared as it stands with the authorization header, so a scheme word put in front of the token
// would fail the write rows.
constexpr const char* kToken = "header.payload.signature";

// A completed request written out: which of the three it holds, the data written out
// by describe() or the message or error text, and how often it completed.
struct Outcome {
  // Still pending after settle() means that the request did not complete within the wait, so a
  // hang shows up as a wrong state.
  RequestState state = RequestState::pending;
  std::string text;
  int completions = 0;
};

// Groups are written in the order the container yields them, which makes group order part of the
// check: a reply listing "other" before "food" must give "other[2;]food[1;3;]".
std::string describe(const BusinessesByType& groups) {
  std::string text;
  for (const auto& [type, businesses] : groups) {
    text += std::string(wireName(type)) + "[";
    for (const Business& business : businesses)
      text += std::to_string(business.id) + ";";
    text += "]";
  }
  return text;
}

// Writes each entry as business id, slash, id of its first listing. Every entry must therefore
// have listings set and not empty: the dereference needs a value, and at(0) throws on an empty
// list.
std::string describe(const JobsByType& groups) {
  std::string text;
  for (const auto& [type, entries] : groups) {
    text += std::string(wireName(type)) + "[";
    for (const Business& entry : entries)
      text += std::to_string(entry.id) + "/" + std::to_string(*entry.listings->at(0).id) + ";";
    text += "]";
  }
  return text;
}

std::string describe(const std::vector<Business>& businesses) {
  std::string text;
  for (const Business& business : businesses)
    text += std::to_string(business.id) + ";";
  return text;
}

// A business without a name is written with "-", which keeps a missing name distinct from an empty
// one.
std::string describe(const Business& business) {
  return std::to_string(business.id) + " " + business.name.value_or("-");
}

std::string describe(const std::vector<BusinessName>& names) {
  std::string text;
  for (const BusinessName& name : names)
    text += std::to_string(name.id) + "=" + name.name + ";";
  return text;
}

// Copies by range and not as a C string, so the zero byte inside the sample logo survives and all
// 10 bytes are compared.
std::string describe(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

std::string describe(const std::string& text) {
  return text;
}

// A successful write carries no data, so a fixed word stands for it in the expected column.
std::string describe(Nothing) {
  return "done";
}

// Runs the loop until the request completes, then for `linger` more so that a second
// completion would be seen.
template <typename T>
Outcome settle(const Request<T>& request, std::chrono::milliseconds linger = 0ms,
               std::chrono::milliseconds wait = 10s) {
  // The handler holds its own share of the counter. If the wait runs out and this function returns
  // first, a later completion still has a live integer to count in.
  auto completions = std::make_shared<int>(0);
  // The handler is connected only after the call has returned, so a completion inside the call
  // would go unseen and the wait below would run to its end.
  EXPECT_EQ(request->state(), RequestState::pending) << "completed inside the call";
  request->signal_completed().connect([completions] { ++*completions; });
  // On a timeout the default Outcome goes back, pending with no completions, and the caller's own
  // expectations report it.
  if (!test::runUntil([&] { return *completions > 0; }, wait))
    return {};
  test::runFor(linger);
  const ApiResult<T>& result = request->result();
  // The count is copied after the linger, so a second completion during that time is included and
  // fails a check for exactly 1.
  Outcome outcome{request->state(), "", *completions};
  // A result holds one of data, message or error. Once the first two are ruled out the error must
  // be there, which is why the last branch dereferences it unchecked.
  if (const T* data = result.data())
    outcome.text = describe(*data);
  else if (const Message* message = result.message())
    outcome.text = message->text;
  else
    outcome.text = result.error()->text;
  return outcome;
}

// The order matters: the enumerator's value is the index into Failure::expect, so reordering or
// inserting one means changing every row of the failure table to match.
enum class Family { read, write, signIn, logo };

// One row per operation: the call, the exact request it must send, a good reply and
// what that reply gives.
struct Operation {
  // Also becomes part of the generated test name, so it must be unique in the table and made of
  // characters that are valid there.
  const char* name;
  Family family;
  std::function<Outcome(const ApiClient&, std::chrono::milliseconds linger)> run;
  const char* method;
  std::string target;
  std::string body;
  std::string reply;
  std::string data;
};

// The accent is a JSON escape here, since a raw string leaves the backslash alone. The reader has
// to turn it into the two UTF-8 bytes C3 A9 that the fetchBusiness row expects.
const std::string kBusiness = R"({"id": 4, "name": "Caf\u00e9", "locationName": "Main St",
  "listings": [{"id": 40, "name": "Barista", "description": "Coffee", "type": "foodService",
  "offerType": "job"}]})";

// The quotes, line break, tab and backslash force the writer to escape, while the accent must go
// out as plain UTF-8. Fields left unset, such as contactName and notes, have to appear in the body
// as null, and the listings must not appear at all.
Business sampleBusiness() {
  return Business{.id = 0,
                  .name = "Caf\xC3\xA9 \"Ouest\"",
                  .description = "Line one\nLine \"two\"\t\\end",
                  .type = BusinessType::food,
                  .website = "https://cafe.example",
                  .contactPhone = "(555) 010-2000",
                  .locationName = "Main St",
                  .listings = std::vector<JobListing>{}};
}

// The id and link stay unset, so createListing must send both as null. The editListing row fills
// them in and expects the values instead.
JobListing sampleListing() {
  return JobListing{.businessId = 4,
                    .name = "Barista",
                    .description = "Makes coffee\r\n\"fast\"",
                    .type = JobType::foodService,
                    .offerType = OfferType::apprenticeship,
                    .wage = "$15/h"};
}

// Built once on first use and returned by reference, so both parameterised suites draw on the same
// rows.
const std::vector<Operation>& operations() {
  static const std::vector<Operation> table{
      {"fetchBusinessDataOverviewTypes", Family::read,
       [](const ApiClient& c, auto linger) {
         return settle(
             c.fetchBusinessDataOverviewTypes(std::vector{BusinessType::food, BusinessType::other}),
             linger);
       },
       "GET", "/kivo-api/businessdata/overview/types?filters=food,other", "",
       R"({"other": [{"id": 2, "locationName": "b"}], "food": [{"id": 1, "locationName": "a"},
          {"id": 3, "locationName": "c"}]})",
       "other[2;]food[1;3;]"},
      {"fetchBusinessDataOverviewJobs", Family::read,
       [](const ApiClient& c, auto linger) {
         // The one business in this reply has a retail and an education listing. It must come out
         // once under each type, with only the matching listing: "retail[1/10;]education[1/11;]".
         // The education group also shows that the client does not filter the reply again.
         return settle(
             c.fetchBusinessDataOverviewJobs(std::vector{JobType::retail},
                                             std::vector{OfferType::job, OfferType::internship}),
             linger);
       },
       "GET", "/kivo-api/businessdata/overview/jobs?typeFilters=retail&offerFilters=job,internship",
       "",
       R"([{"id": 1, "locationName": "a", "listings": [
            {"id": 10, "name": "n", "description": "d", "type": "retail", "offerType": "job"},
            {"id": 11, "name": "n", "description": "d", "type": "education", "offerType": "job"}]}])",
       "retail[1/10;]education[1/11;]"},
      {"fetchBusinesses", Family::read,
       [](const ApiClient& c, auto linger) {
         // The ids must be sent in the order given, not sorted. The reply leaves out business 2,
         // which is no error: the result just holds 3 and 1.
         return settle(c.fetchBusinesses({3, 1, 2}), linger);
       },
       "GET", "/kivo-api/businessdata/businesses?businesses=3,1,2", "",
       R"([{"id": 3, "locationName": "c"}, {"id": 1, "locationName": "a"}])", "3;1;"},
      {"fetchBusiness", Family::read,
       [](const ApiClient& c, auto linger) { return settle(c.fetchBusiness(4), linger); }, "GET",
       "/kivo-api/businessdata/business/4", "", kBusiness, "4 Caf\xC3\xA9"},
      {"fetchBusinessNames", Family::read,
       [](const ApiClient& c, auto linger) { return settle(c.fetchBusinessNames(), linger); },
       "GET", "/kivo-api/businessdata/businessnames", "",
       R"([{"id": 2, "name": "beta"}, {"id": 1, "name": "Alpha"}])", "2=beta;1=Alpha;"},
      {"getLogo", Family::logo,
       [](const ApiClient& c, auto linger) { return settle(c.getLogo(4), linger); }, "GET",
       "/kivo-api/logos/4", "", std::string("\x89PNG\r\n\x1A\n\0\xFF", 10),
       std::string("\x89PNG\r\n\x1A\n\0\xFF", 10)},
      {"signIn", Family::signIn,
       [](const ApiClient& c, auto linger) {
         // The quote and the line break in the password must be escaped in the JSON, but the
         // two-byte character must not. The expected body is pieced together because hex escapes
         // have no effect inside a raw string.
         return settle(c.signIn("admin", "p\"ss\nw\xC3\xB6rd"), linger);
       },
       "POST", "/kivo-api/signin",
       R"({"username":"admin","password":"p\"ss\nw)"
       "\xC3\xB6"
       R"(rd"})",
       "eyJ.eyJ.sig", "eyJ.eyJ.sig"},
      {"createBusiness", Family::write,
       [](const ApiClient& c, auto linger) {
         return settle(c.createBusiness(sampleBusiness()), linger);
       },
       "POST", "/kivo-api/createbusiness",
       R"({"id":0,"name":"Caf)"
       "\xC3\xA9"
       R"( \"Ouest\"","description":"Line one\nLine \"two\"\t\\end",)"
       R"("website":"https://cafe.example","type":"food","contactName":null,)"
       R"("contactEmail":null,"contactPhone":"(555) 010-2000","notes":null,)"
       R"("locationName":"Main St","locationAddress":null})",
       "", "done"},
      {"editBusiness", Family::write,
       [](const ApiClient& c, auto linger) {
         Business business = sampleBusiness();
         business.id = 4;
         // With the type cleared the body must still name the field, as null, rather than drop it.
         // This row's reply is "OK" where other writes answer with nothing, showing that the text
         // of a successful write is ignored.
         business.type.reset();
         return settle(c.editBusiness(business), linger);
       },
       "POST", "/kivo-api/editbusiness",
       R"({"id":4,"name":"Caf)"
       "\xC3\xA9"
       R"( \"Ouest\"","description":"Line one\nLine \"two\"\t\\end",)"
       R"("website":"https://cafe.example","type":null,"contactName":null,)"
       R"("contactEmail":null,"contactPhone":"(555) 010-2000","notes":null,)"
       R"("locationName":"Main St","locationAddress":null})",
       "OK", "done"},
      {"deleteBusiness", Family::write,
       [](const ApiClient& c, auto linger) { return settle(c.deleteBusiness(4), linger); }, "POST",
       "/kivo-api/deletebusiness", R"({"id":4})", "", "done"},
      {"createListing", Family::write,
       [](const ApiClient& c, auto linger) {
         return settle(c.createListing(sampleListing()), linger);
       },
       "POST", "/kivo-api/createlisting",
       R"({"id":null,"businessId":4,"name":"Barista","description":"Makes coffee\r\n\"fast\"",)"
       R"("type":"foodService","offerType":"apprenticeship","wage":"$15/h","link":null})",
       "", "done"},
      {"editListing", Family::write,
       [](const ApiClient& c, auto linger) {
         JobListing listing = sampleListing();
         listing.id = 40;
         // The question mark, equals sign and ampersand must reach the body unchanged, because it
         // is JSON and not a query string.
         listing.link = "https://apply.example/?a=1&b=2";
         return settle(c.editListing(listing), linger);
       },
       "POST", "/kivo-api/editlisting",
       R"({"id":40,"businessId":4,"name":"Barista","description":"Makes coffee\r\n\"fast\"",)"
       R"("type":"foodService","offerType":"apprenticeship","wage":"$15/h",)"
       R"("link":"https://apply.example/?a=1&b=2"})",
       "", "done"},
      {"deleteListing", Family::write,
       [](const ApiClient& c, auto linger) { return settle(c.deleteListing(40), linger); }, "POST",
       "/kivo-api/deletelisting", R"({"id":40})", "", "done"},
  };
  return table;
}

// The token provider is set for every client made here, reads included. A missing authorization
// header is thus the client's choice and not the result of having no token.
ApiClient clientFor(const std::string& address, std::chrono::milliseconds limit = 2s) {
  return ApiClient(ApiContext{address, [] { return std::string(kToken); }, limit});
}

class EveryOperation : public testing::TestWithParam<Operation> {};

TEST_P(EveryOperation, SendsTheExactRequestAndReadsTheReply) {
  const Operation& op = GetParam();
  test::TestServer server;
  server.setReply({.body = op.reply});
  Outcome outcome = op.run(clientFor(server.apiAddress()), 0ms);

  // Exactly one request also rules out a silent retry, and the assertion stops the test before the
  // first element is used on an empty list.
  ASSERT_EQ(server.requests().size(), 1U);
  const test::RecordedRequest& request = server.requests()[0];
  EXPECT_EQ(request.method, op.method);
  EXPECT_EQ(request.target, op.target);
  EXPECT_EQ(request.body, op.body);
  // Returns an optional so that a header that was not sent differs from one sent with an empty
  // value.
  auto header = [&](const char* name) -> std::optional<std::string> {
    auto found = request.headers.find(name);
    return found == request.headers.end() ? std::nullopt : std::optional(found->second);
  };
  // Only the writes may carry the token. Reads, logos and the sign-in must leave the header out
  // even though the client could supply one.
  EXPECT_EQ(header("authorization"),
            op.family == Family::write ? std::optional<std::string>(kToken) : std::nullopt);
  // POST bodies are JSON but have to be labelled as plain text, and a GET must have no content
  // type.
  EXPECT_EQ(header("content-type"), std::string(op.method) == "POST"
                                        ? std::optional<std::string>("text/plain; charset=utf-8")
                                        : std::nullopt);

  EXPECT_EQ(outcome.state, RequestState::data) << outcome.text;
  EXPECT_EQ(outcome.text, op.data);
  EXPECT_EQ(outcome.completions, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, EveryOperation, testing::ValuesIn(operations()),
                         [](const auto& info) { return std::string(info.param.name); });

// What a failure gives, per family (read, write, signIn, getLogo). kAny: an error whose
// text comes from the network layer.
constexpr const char* kAny = "<any>";

// The text is compared exactly, unless it is kAny, in which case only the state counts.
struct Expect {
  RequestState state;
  std::string text;
};

struct Failure {
  const char* name;
  test::ScriptedReply reply;  // an empty body stands for the operation's own reply
  // Sends the client to an address where no server answers, in place of the test server.
  bool nobodyListening = false;
  // One entry per family, in the order of the Family enumerators.
  std::array<Expect, 4> expect;
};

// The failures' time limit leaves room for a process's first request, which loads
// GIO's modules: some hundred milliseconds under the sanitizers' full unwinding. The
// late reply is held back for longer than that limit.
constexpr auto kLimit = 1s;
// With the limit at 1 s the reply is held for 1.25 s, so the client has given up before it is
// sent.
constexpr auto kLateReplyDelay = kLimit + 250ms;

const std::vector<Failure>& failures() {
  using S = RequestState;
  // The families differ on purpose in these rows. An error status on sign-in is delivered as data
  // with "Error: " in front, not as a message, and a reply that isn't JSON is an error only for
  // the reads, since the others do not parse the body.
  static const std::vector<Failure> table{
      {"Status404",
       {.status = 404, .body = "Nope", .contentType = "text/plain"},
       false,
       {{{S::message, "Error 404! Please try again later!"},
         {S::message, "Nope"},
         {S::data, "Error: Nope"},
         {S::message, "Error 404"}}}},
      {"Status500EmptyBody",
       {.status = 500, .body = "", .contentType = std::nullopt},
       false,
       {{{S::message, "Error 500! Please try again later!"},
         {S::message, "Error when saving!"},
         {S::data, "Error: "},
         {S::message, "Error 500"}}}},
      {"NotJson",
       {.body = "<html>hello</html>", .contentType = "text/html"},
       false,
       {{{S::error, kAny},
         {S::data, "done"},
         {S::data, "<html>hello</html>"},
         {S::data, "<html>hello</html>"}}}},
      {"LateReply",
       {.delay = kLateReplyDelay},
       false,
       {{{S::message, "Unable to connect to server (timeout).\nPlease try again later."},
         {S::message, "Unable to connect to server (timeout). Please try again later"},
         {S::error, "the server did not answer in time"},
         {S::error, "the server did not answer in time"}}}},
      {"NobodyListening",
       {},
       true,
       {{{S::message,
          "Unable to connect to server (socket exception).\nPlease check your "
          "internet connection.\n"},
         {S::message,
          "Unable to connect to server (socket exception). Please check your "
          "internet connection."},
         {S::error, kAny},
         {S::error, kAny}}}},
      {"ClosedMidBody",
       {.body = std::string(2000, ' '), .delivery = Delivery::closeMidBody},
       false,
       {{{S::message,
          "Unable to connect to server (socket exception).\nPlease check your "
          "internet connection.\n"},
         {S::message,
          "Unable to connect to server (socket exception). Please check your "
          "internet connection."},
         {S::error, kAny},
         {S::error, kAny}}}},
      {"ClosedWithoutReply",
       {.delivery = Delivery::closeAtOnce},
       false,
       {{{S::message,
          "Unable to connect to server (socket exception).\nPlease check your "
          "internet connection.\n"},
         {S::message,
          "Unable to connect to server (socket exception). Please check your "
          "internet connection."},
         {S::error, kAny},
         {S::error, kAny}}}},
  };
  return table;
}

// Runs the full product of both tables: 13 operations by 7 failures give 91 tests.
class EveryFailure : public testing::TestWithParam<std::tuple<Operation, Failure>> {};

TEST_P(EveryFailure, GivesTheFamilysMessageOrAnError) {
  const auto& [op, failure] = GetParam();
  test::TestServer server;
  test::DeadAddress dead;
  test::ScriptedReply reply = failure.reply;
  // The status check keeps the 500 row's body empty. Without it that row would get the operation's
  // good reply, and the "Error when saving!" fallback would not be reached.
  if (reply.body.empty() && reply.status == 200)
    reply.body = op.reply;
  server.setReply(reply);
  // In the late case the client gives up at 1 s and the loop then runs 1.5 s more, to about 2.5 s.
  // Even if the request arrived only at the limit, its reply is due by 2.25 s, inside that time.
  const bool late = failure.reply.delay > 0ms;
  ApiClient client =
      clientFor(failure.nobodyListening ? dead.apiAddress() : server.apiAddress(), kLimit);
  // A late reply must arrive while the loop still runs, to show that it is dropped;
  // the request reached the server at the latest when the limit ended it.
  Outcome outcome = op.run(client, late ? kLateReplyDelay + 250ms : 0ms);

  const Expect& expect = failure.expect.at(static_cast<std::size_t>(op.family));
  EXPECT_EQ(outcome.state, expect.state) << outcome.text;
  if (expect.text != kAny) {
    EXPECT_EQ(outcome.text, expect.text);
  }
  EXPECT_EQ(outcome.completions, 1);
  if (late) {
    // Proves that the late reply really was sent. Otherwise a single completion could just mean
    // that nothing further ever arrived.
    EXPECT_EQ(server.lateRepliesSent(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EveryFailure,
                         testing::Combine(testing::ValuesIn(operations()),
                                          testing::ValuesIn(failures())),
                         [](const auto& info) {
                           // Joins both names, giving for example deleteListing_LateReply, so a
                           // failing pair can be picked out by a test filter.
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// For the overviews, no filter and an empty filter list both leave the parameter out of the query.
TEST(Filters, QueryFollowsTheFilterChoice) {
  test::TestServer server;
  server.setReply({.body = "[]"});
  ApiClient client = clientFor(server.apiAddress());
  using Types = std::optional<std::vector<BusinessType>>;
  using Jobs = std::optional<std::vector<JobType>>;
  using Offers = std::optional<std::vector<OfferType>>;
  struct Case {
    std::function<Outcome()> run;
    std::string target;
  };
  const std::string types = "/kivo-api/businessdata/overview/types";
  const std::string jobs = "/kivo-api/businessdata/overview/jobs";
  // The reply's shape has to suit the reader, as the loops expect data: the types overview takes
  // an object, while the calls in the second loop take an array.
  server.setReply({.body = "{}"});
  for (const Case& c : std::vector<Case>{
           {[&] { return settle(client.fetchBusinessDataOverviewTypes(Types())); }, types},
           {[&] { return settle(client.fetchBusinessDataOverviewTypes(Types({}))); }, types},
           {[&] {
              // A repeated filter is sent once, at its first position: entertainment, food,
              // entertainment becomes "entertainment,food".
              return settle(client.fetchBusinessDataOverviewTypes(Types(
                  {BusinessType::entertainment, BusinessType::food, BusinessType::entertainment})));
            },
            types + "?filters=entertainment,food"},
       }) {
    EXPECT_EQ(c.run().state, RequestState::data);
    // The server keeps all requests of this test, so the last one belongs to the case that has
    // just run.
    EXPECT_EQ(server.requests().back().target, c.target);
  }
  server.setReply({.body = "[]"});
  for (const Case& c : std::vector<Case>{
           {[&] { return settle(client.fetchBusinessDataOverviewJobs(Jobs(), Offers())); }, jobs},
           {[&] { return settle(client.fetchBusinessDataOverviewJobs(Jobs({}), Offers({}))); },
            jobs},
           {[&] {
              // With the type filter absent, the offer filter must open the query itself, with a
              // question mark and not an ampersand.
              return settle(
                  client.fetchBusinessDataOverviewJobs(Jobs(), Offers({OfferType::internship})));
            },
            jobs + "?offerFilters=internship"},
           {[&] {
              return settle(client.fetchBusinessDataOverviewJobs(
                  Jobs({JobType::customerService, JobType::other}), Offers()));
            },
            jobs + "?typeFilters=customerService,other"},
           {[&] {
              return settle(client.fetchBusinessDataOverviewJobs(
                  Jobs({JobType::retail}), Offers({OfferType::apprenticeship, OfferType::job})));
            },
            jobs + "?typeFilters=retail&offerFilters=apprenticeship,job"},
           {[&] { return settle(client.fetchBusinesses({})); },
            "/kivo-api/businessdata/businesses?businesses="},
       }) {
    EXPECT_EQ(c.run().state, RequestState::data);
    EXPECT_EQ(server.requests().back().target, c.target);
  }
}

// The lone byte E9 is not valid UTF-8, so without a charset it is read as Latin-1 and becomes C3
// A9. A charset named in the reply is binding: the same byte under utf-8 is an error, with no
// fallback.
TEST(ReplyCharset, ReplyWithoutCharsetIsUtf8WhenValidElseLatin1) {
  test::TestServer server;
  ApiClient client = clientFor(server.apiAddress());
  struct Case {
    std::optional<std::string> contentType;
    std::string name;  // as sent
    Expect expect;
  };
  for (const Case& c : {
           Case{"application/json", "Caf\xC3\xA9", {RequestState::data, "4 Caf\xC3\xA9"}},
           Case{std::nullopt, "Caf\xE9", {RequestState::data, "4 Caf\xC3\xA9"}},
           Case{"application/json; charset=iso-8859-1",
                "Caf\xE9",
                {RequestState::data, "4 Caf\xC3\xA9"}},
           Case{"application/json; charset=utf-8", "Caf\xE9", {RequestState::error, kAny}},
       }) {
    server.setReply({.body = R"({"id": 4, "locationName": "x", "name": ")" + c.name + "\"}",
                     .contentType = c.contentType});
    Outcome outcome = settle(client.fetchBusiness(4));
    EXPECT_EQ(outcome.state, c.expect.state) << outcome.text;
    if (c.expect.text != kAny) {
      EXPECT_EQ(outcome.text, c.expect.text);
    }
  }
  // A write's message and the sign-in text are decoded the same way.
  server.setReply({.status = 403, .body = "Verboten f\xFCr dich", .contentType = "text/plain"});
  // FC is Latin-1 for the umlaut and must reach the user as C3 BC. The reply names no charset, so
  // the fallback applies here too.
  EXPECT_EQ(settle(client.deleteListing(1)).text, "Verboten f\xC3\xBCr dich");
  EXPECT_EQ(settle(client.signIn("a", "b")).text, "Error: Verboten f\xC3\xBCr dich");
}

TEST(ReplyText, AServersTextIsCutBeforeItReachesTheUser) {
  test::TestServer server;
  ApiClient client = clientFor(server.apiAddress(), 30s);
  // The limit is 300 characters plus an ellipsis: "Refused: " takes 9, which leaves 291 for the
  // filler.
  const std::string cut = "Refused: " + std::string(291, 'x') + "\u2026";
  // Characters, not bytes: a two-byte character is never split.
  std::string accents;
  // Makes 300 characters in 600 bytes. This text must pass uncut, while one more accent brings the
  // ellipsis, which a limit counted in bytes would get wrong.
  for (int i = 0; i < 300; ++i)
    accents += "\xC3\xA9";
  struct Case {
    std::string body;
    std::string shown;
  };
  // The last row holds only white space, which counts as no text, so the general message is shown
  // instead.
  for (const Case& c : {
           Case{"Refused: " + std::string(8 << 20, 'x'), cut},
           Case{accents + "\xC3\xA9", accents + "\u2026"},
           Case{accents, accents},
           Case{" \n ", "Error when saving!"},
       }) {
    server.setReply({.status = 400, .body = c.body, .contentType = "text/plain"});
    // Both methods take an id and return the same request type, so one member pointer can run the
    // same cases through either.
    for (auto write : {&ApiClient::deleteListing, &ApiClient::deleteBusiness}) {
      Outcome outcome = settle((client.*write)(1), 0ms, 30s);
      EXPECT_EQ(outcome.state, RequestState::message);
      EXPECT_EQ(outcome.text, c.shown) << outcome.text.size();
    }
  }
  // A reader's error that quotes the reply is cut the same way.
  server.setReply({.body = "{\"" + std::string(1 << 20, 'k') + "\": []}"});
  // The huge key is not a known business type, so the reader rejects it, and its error may quote
  // the key.
  Outcome outcome = settle(client.fetchBusinessDataOverviewTypes(std::nullopt), 0ms, 30s);
  EXPECT_EQ(outcome.state, RequestState::error);
  // Allows 300 characters and the ellipsis. Only the start of the text is printed on failure, to
  // keep the log readable.
  EXPECT_LE(g_utf8_strlen(outcome.text.c_str(), -1), 301) << outcome.text.substr(0, 80);
}

// Covers a provider that returns nothing, a token with a line break, which would end the header
// line early, and no provider at all. Each must still complete later through the loop, as settle()
// expects, and not inside the call.
TEST(Token, WritesWithoutAUsableTokenFailWithoutSending) {
  test::TestServer server;
  for (const auto& token :
       {std::optional<std::string>(), std::optional<std::string>("abc\r\nX-Admin: 1")}) {
    ApiClient client(ApiContext{server.apiAddress(), [token] { return token; }, 2s});
    Outcome outcome = settle(client.deleteBusiness(1));
    EXPECT_EQ(outcome.state, RequestState::error);
    EXPECT_EQ(outcome.completions, 1);
  }
  ApiClient noProvider(ApiContext{server.apiAddress(), nullptr, 2s});
  EXPECT_EQ(settle(noProvider.createListing(sampleListing())).state, RequestState::error);
  // All the clients above share this server, so one check shows that none of them sent anything.
  EXPECT_TRUE(server.requests().empty());
}

TEST(Token, IsReadWhenTheRequestIsBuilt) {
  test::TestServer server;
  server.setReply({.body = ""});
  std::string token = "first";
  // The provider captures the variable by reference, so the second write sees the new value only
  // if the client asks again and keeps no copy.
  ApiClient client(ApiContext{server.apiAddress(), [&token] { return token; }, 2s});
  // Waiting for completion here makes sure the first request is out before the token changes.
  settle(client.deleteBusiness(1));
  token = "second";
  settle(client.deleteBusiness(1));
  ASSERT_EQ(server.requests().size(), 2U);
  EXPECT_EQ(server.requests()[0].headers.at("authorization"), "first");
  EXPECT_EQ(server.requests()[1].headers.at("authorization"), "second");
}

TEST(ReplySize, ABodyBeyondTheBoundIsAnErrorAndOneAtTheBoundIsRead) {
  test::TestServer server;
  // Moving 64 MiB through the loop takes a while under the sanitizers, longer than
  // the other tests' request time limit on a loaded machine.
  constexpr auto kWait = 100s;
  // The same long time serves as the client's limit and as the wait in settle(), so neither cuts a
  // slow transfer short.
  ApiClient client = clientFor(server.apiAddress(), kWait);
  struct Case {
    const char* name;
    std::size_t bound;
    std::function<Outcome()> run;
  };
  // Every reply up to 64 MiB (here the sign-in's text), logos up to 8 MiB as the
  // overviews take them.
  for (const Case& c : {
           Case{"signIn", kMaxReplyBytes,
                [&] { return settle(client.signIn("a", "b"), 0ms, kWait); }},
           Case{"getLogo", kMaxLogoBytes, [&] { return settle(client.getLogo(1), 0ms, kWait); }},
       }) {
    SCOPED_TRACE(c.name);
    // Plain ASCII filler keeps one character to one byte, so the size of the decoded sign-in text
    // can be compared directly with the bound.
    std::string atBound(c.bound, 'x');
    server.setReply({.body = atBound, .contentType = "text/plain; charset=utf-8"});
    Outcome outcome = c.run();
    EXPECT_EQ(outcome.state, RequestState::data);
    EXPECT_EQ(outcome.text.size(), c.bound);
    // Refused from the announced length, and, without one, once the bound is passed.
    for (Delivery delivery : {Delivery::whole, Delivery::chunked}) {
      // A single byte over the bound must be enough to turn data into an error.
      server.setReply({.body = atBound + "x", .contentType = "text/plain", .delivery = delivery});
      EXPECT_EQ(c.run().state, RequestState::error);
    }
  }
}

// An address that cannot be used gives an error even for a read, not the "Unable to connect"
// message of a failed connection. It too has to arrive after the call has returned.
TEST(Address, ANonHttpAddressIsAnError) {
  for (const char* address : {"ftp://127.0.0.1/kivo-api", "not an address", ""}) {
    ApiClient client = clientFor(address);
    EXPECT_EQ(settle(client.fetchBusinessNames()).state, RequestState::error) << address;
    EXPECT_EQ(settle(client.signIn("a", "b")).state, RequestState::error) << address;
  }
}

}  // namespace
}  // namespace kivo
