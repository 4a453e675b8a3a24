// The client's own API layer against a live kivo_server with demo data:
// every operation round-trips, with the filters, regrouping, logos and sign-in.
#include <gtest/gtest.h>

#include <set>

#include "app/core/api_logic.h"
#include "tests/main_loop.h"
#include "tests/server/server_process.h"

namespace kivo {
namespace {

using server::testing::ServerProcess;

// The server gets this through its environment and the sign-in test sends it, so both must use the
// same value.
constexpr const char* kPassword = "demo password";

// Runs the default main loop until the request completes; a copy of the
// result, since the caller's request is often a temporary.
template <typename T>
ApiResult<T> settle(const Request<T>& request) {
  EXPECT_TRUE(test::runUntil([&] { return request->state() != RequestState::pending; }));
  return request->result();
}

// Unwraps a successful result. A failure is recorded with its text but doesn't end the test: the
// caller goes on with an empty T, so checks after it may fail as well.
template <typename T>
T data(const Request<T>& request) {
  auto result = settle(request);
  if (result.data() == nullptr) {
    ADD_FAILURE() << (result.message() ? "message: " + result.message()->text
                                       : "error: " + result.error()->text);
    return T{};
  }
  return *result.data();
}

// The counterpart of data for calls that should be refused. Without a message it records a failure
// and returns an empty string.
template <typename T>
std::string messageOf(const Request<T>& request) {
  auto result = settle(request);
  EXPECT_NE(result.message(), nullptr);
  return result.message() != nullptr ? result.message()->text : "";
}

class ApiConformance : public testing::Test {
 protected:
  ApiConformance()
      : server_({{"--demo"}, {{"KIVO_DEMO_PASSWORD", kPassword}}, {}}),
        client_(ApiContext{server_.apiAddress(), [this] { return token_; }}) {}

  // Looks the id up in the list of names, then fetches the full record, so what comes back is what
  // the server stored and not what the test sent.
  std::optional<Business> findByName(const std::string& name) {
    for (const auto& entry : data(client_.fetchBusinessNames())) {
      if (entry.name == name) {
        return data(client_.fetchBusiness(entry.id));
      }
    }
    return std::nullopt;
  }

  // The order matters: the server must be running before client_ asks for its address. The
  // client's callback reads token_ when it is called, so a test changes who is signed in by
  // assigning token_.
  ServerProcess server_;
  std::optional<std::string> token_;
  ApiClient client_;
};

TEST_F(ApiConformance, OverviewsWithFiltersAndRegrouping) {
  auto all = data(client_.fetchBusinessDataOverviewTypes(std::nullopt));
  ASSERT_EQ(all.size(), 6u);
  std::size_t businesses = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].first, kBusinessTypes[i]) << "groups in the types' order";
    for (const auto& business : all[i].second) {
      EXPECT_EQ(business.type, all[i].first);
      ++businesses;
    }
  }
  EXPECT_EQ(businesses, 60u);

  // The types are asked for as other, food and come back as food, other: the groups follow the
  // types' order, not the request's.
  auto some = data(
      client_.fetchBusinessDataOverviewTypes(std::vector{BusinessType::other, BusinessType::food}));
  ASSERT_EQ(some.size(), 2u);
  EXPECT_EQ(some[0].first, BusinessType::food);
  EXPECT_EQ(some[1].first, BusinessType::other);

  auto jobs = data(client_.fetchBusinessDataOverviewJobs(std::nullopt, std::nullopt));
  std::size_t entries = 0;
  for (const auto& [type, group] : jobs) {
    for (const auto& entry : group) {
      // Each entry carries exactly one listing, so a business with several appears several times.
      // That is how 60 businesses can give 130 entries or more. This is an assertion because the
      // next lines dereference the listings.
      ASSERT_TRUE(entry.listings && entry.listings->size() == 1u);
      EXPECT_EQ(entry.listings->front().type, type);
      EXPECT_EQ(entry.listings->front().businessId, entry.id);
      ++entries;
    }
  }
  EXPECT_EQ(jobs.size(), 7u);
  EXPECT_GE(entries, 130u);

  // Both filters apply together: an entry needs one of the two job types and one of the two offer
  // types. The check for an empty reply keeps the loops from passing without looking at anything.
  auto filtered = data(
      client_.fetchBusinessDataOverviewJobs(std::vector{JobType::retail, JobType::education},
                                            std::vector{OfferType::job, OfferType::internship}));
  ASSERT_FALSE(filtered.empty());
  for (const auto& [type, group] : filtered) {
    EXPECT_TRUE(type == JobType::retail || type == JobType::education);
    for (const auto& entry : group) {
      EXPECT_NE(entry.listings->front().offerType, OfferType::apprenticeship);
    }
  }
  auto offerOnly = data(
      client_.fetchBusinessDataOverviewJobs(std::nullopt, std::vector{OfferType::apprenticeship}));
  for (const auto& [type, group] : offerOnly) {
    for (const auto& entry : group) {
      EXPECT_EQ(entry.listings->front().offerType, OfferType::apprenticeship);
    }
  }
}

TEST_F(ApiConformance, BusinessesNamesAndLogos) {
  auto names = data(client_.fetchBusinessNames());
  ASSERT_EQ(names.size(), 60u);
  auto first = names.front().id;
  auto last = names.back().id;
  // The reply follows the order of the ids asked for, and the unknown 99999 is left out without
  // failing the rest. Fetching that id alone, further down, gives a 404 message.
  auto some = data(client_.fetchBusinesses({last, 99999, first}));
  ASSERT_EQ(some.size(), 2u);
  EXPECT_EQ(some[0].id, last);
  EXPECT_EQ(some[1].id, first);
  EXPECT_TRUE(data(client_.fetchBusinesses({})).empty());

  auto business = data(client_.fetchBusiness(first));
  EXPECT_EQ(business.name, names.front().name);
  EXPECT_TRUE(business.listings.has_value());
  EXPECT_EQ(messageOf(client_.fetchBusiness(99999)), "Error 404! Please try again later!");

  int logos = 0;
  int missing = 0;
  for (const auto& entry : names) {
    auto result = settle(client_.getLogo(entry.id));
    if (const auto* bytes = result.data()) {
      // at() throws when there are fewer than two bytes, so an empty logo can't pass as a found
      // one.
      EXPECT_EQ(bytes->at(1), 'P');
      ++logos;
    } else {
      EXPECT_EQ(result.message()->text, "Error 404");
      ++missing;
    }
  }
  // At least one logo of each kind is needed, or one of the two branches above would never have
  // been tested.
  EXPECT_GT(logos, 0);
  EXPECT_GT(missing, 0);
}

TEST_F(ApiConformance, SignInAndEveryWriteRoundTrips) {
  // A refused sign-in arrives as data that starts with "Error:", not as a message, so the token
  // below is checked for that prefix.
  EXPECT_EQ(data(client_.signIn("admin", "wrong")), "Error: Invalid username or password");
  auto token = data(client_.signIn("admin", kPassword));
  EXPECT_EQ(token.find("Error:"), std::string::npos);

  // Quotes, accents, a line break and SQL text must all come back unchanged. The email is left
  // unset to check that it stays absent.
  Business business{.id = 0,
                    .name = "Zoë's \"Crème\" & Co",
                    .description = "Line one\nline two '; DROP TABLE businesses; --",
                    .type = BusinessType::shop,
                    .website = "https://zoe.example",
                    .contactPhone = "(555) 010-2000",
                    .locationName = "Main St"};
  // Replaces the part before the first dot and keeps the rest, so "abc.def" would become
  // "forged.def". The write must be refused and must leave nothing stored.
  token_ = "forged." + token.substr(token.find('.') + 1);
  EXPECT_FALSE(messageOf(client_.createBusiness(business)).empty());
  EXPECT_FALSE(findByName(*business.name));

  token_ = token;
  settle(client_.createBusiness(business));
  auto stored = findByName(*business.name);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->description, business.description);
  EXPECT_EQ(stored->contactEmail, std::nullopt);
  EXPECT_EQ(stored->type, BusinessType::shop);

  auto edited = *stored;
  edited.type = BusinessType::other;
  edited.notes = "Ask for Zoë";
  EXPECT_NE(settle(client_.editBusiness(edited)).data(), nullptr);
  EXPECT_EQ(data(client_.fetchBusiness(stored->id)).notes, "Ask for Zoë");

  JobListing listing{.businessId = stored->id,
                     .name = "Clerk",
                     .description = "Sell",
                     .type = JobType::retail,
                     .offerType = OfferType::internship,
                     .wage = ""};
  EXPECT_NE(settle(client_.createListing(listing)).data(), nullptr);
  auto withListing = data(client_.fetchBusiness(stored->id));
  ASSERT_EQ(withListing.listings->size(), 1u);
  auto created = withListing.listings->front();
  // An empty wage and a link that was never set must stay different: one returns as an empty
  // string, the other as absent.
  EXPECT_EQ(created.wage, "");
  EXPECT_EQ(created.link, std::nullopt);

  created.offerType = OfferType::apprenticeship;
  EXPECT_NE(settle(client_.editListing(created)).data(), nullptr);
  EXPECT_EQ(data(client_.fetchBusiness(stored->id)).listings->front().offerType,
            OfferType::apprenticeship);

  // The listing goes first, while its business still exists. Deleting it a second time must give
  // the server's own text, not the general 404 wording.
  EXPECT_NE(settle(client_.deleteListing(*created.id)).data(), nullptr);
  EXPECT_EQ(messageOf(client_.deleteListing(*created.id)), "Job listing not found");
  EXPECT_NE(settle(client_.deleteBusiness(stored->id)).data(), nullptr);
  EXPECT_EQ(messageOf(client_.fetchBusiness(stored->id)), "Error 404! Please try again later!");
}

// The client took the address while the server was running, so its calls now fail at the
// connection. Reads and writes report different texts.
TEST_F(ApiConformance, StoppedServerGivesTheSocketMessages) {
  server_.stop();
  EXPECT_EQ(messageOf(client_.fetchBusinessNames()), kReadSocketMessage);
  token_ = "t";
  EXPECT_EQ(messageOf(client_.deleteBusiness(1)), kWriteSocketMessage);
}

}  // namespace
}  // namespace kivo
