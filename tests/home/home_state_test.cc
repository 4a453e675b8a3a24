// The home shell's requests and automatic sign-in, without a display: stand-in
// operations that the tests complete in the order they choose.
#include "app/core/home_state.h"

#include <gtest/gtest.h>

#include "tests/home/fake_operations.h"

namespace kivo::test {
namespace {

// Each test builds a HomeState over recorded operations, completes the recorded requests by hand
// in the order the case needs, then reads back which request the state exposes. Building the state
// records one jobs and one businesses request, so index 0 in fake_.jobs and fake_.businesses is
// the unfiltered start-up load and a test's own requests begin at index 1. A sign-in is recorded
// only after answerRemembered supplies credentials. The session is held by the fixture and so
// outlives a HomeState created inside a test.
class HomeStateTest : public ::testing::Test {
 protected:
  FakeOperations fake_;
  // Must stay below fake_: members are initialised in declaration order, and this reference is
  // bound through the pointer that fake_ holds.
  Session& session_ = *fake_.session;
};

TEST_F(HomeStateTest, StartsTheSignInThenTheJobsThenTheBusinessesWithoutFilters) {
  HomeState state(std::nullopt, fake_.operations());
  // The sign-in can start only when the stored credentials arrive, so "signIn" comes last in the
  // order below although the load behind it was the first call.
  fake_.answerRemembered(RememberedSignIn{"admin", "secret"});

  EXPECT_EQ(fake_.order, (std::vector<std::string>{"remembered", "jobs", "businesses", "signIn"}));
  EXPECT_EQ(state.pageIndex(), HomePage::businesses);
  ASSERT_EQ(fake_.jobs.size(), 1u);
  EXPECT_TRUE(fake_.jobs[0].typeFilters.empty());
  EXPECT_TRUE(fake_.jobs[0].offerFilters.empty());
  ASSERT_EQ(fake_.businesses.size(), 1u);
  EXPECT_TRUE(fake_.businesses[0].typeFilters.empty());
  // The pages are handed the pending requests themselves.
  EXPECT_EQ(state.refreshBusinessDataOverviewJobFuture(), fake_.jobs[0].request);
  EXPECT_EQ(state.refreshBusinessDataOverviewBusinessFuture(), fake_.businesses[0].request);
  EXPECT_EQ(fake_.signIns.at(0).userName, "admin");
  EXPECT_EQ(fake_.signIns.at(0).password, "secret");

  // With a page given, the businesses default is not used. This temporary state records its own
  // calls in the same fake, so it has to come after the checks on call counts.
  EXPECT_EQ(HomeState(HomePage::jobs, fake_.operations()).pageIndex(), HomePage::jobs);
}

TEST_F(HomeStateTest, AFilterRequestIsHandedOverOnlyOnceItHasCompleted) {
  HomeState state(std::nullopt, fake_.operations());
  // A copy of the handle, so the comparison below is still with the start-up request after the
  // state has moved on to another.
  const auto initial = state.refreshBusinessDataOverviewBusinessFuture();
  initial->complete(businessesOf(BusinessType::food, 3));
  int changes = 0;
  // Connected after the start-up request has completed, so the count covers only the filter
  // request.
  state.signal_businesses_changed().connect([&] { ++changes; });
  bool done = false;

  state._updateOverviewBusinessesBusinessCallback(
      std::vector{BusinessType::shop, BusinessType::food}, [&] { done = true; });

  ASSERT_EQ(fake_.businesses.size(), 2u);
  EXPECT_EQ(fake_.businesses[1].typeFilters, (std::vector{BusinessType::shop, BusinessType::food}));
  EXPECT_EQ(state.refreshBusinessDataOverviewBusinessFuture(), initial);
  EXPECT_FALSE(done);

  // A server message counts as completion just as data does: the failed request replaces the good
  // list, the signal fires once and the waiting callback runs.
  fake_.businesses[1].request->complete(Message{"Error 500! Please try again later!"});
  EXPECT_EQ(state.refreshBusinessDataOverviewBusinessFuture(), fake_.businesses[1].request);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(done);
}

TEST_F(HomeStateTest, RefreshKeepsTheFiltersAndAGivenSetReplacesOnlyItsOwn) {
  HomeState state(std::nullopt, fake_.operations());
  state._updateOverviewBusinessesBusinessCallback(std::vector{BusinessType::outdoors});
  state._updateOverviewBusinessesJobsCallback(std::vector{JobType::retail},
                                              std::vector{OfferType::internship});
  // The pull-down refresh: both, with no new filters.
  state._updateOverviewBusinessesJobsCallback(std::nullopt, std::nullopt);
  state._updateOverviewBusinessesBusinessCallback(std::nullopt);
  // A new job type choice leaves the offer filter as it was.
  state._updateOverviewBusinessesJobsCallback(std::vector{JobType::education}, std::nullopt);
  // An empty set clears the filter.
  state._updateOverviewBusinessesBusinessCallback(std::vector<BusinessType>{});

  // In both lists, index 0 is the start-up load, 1 the first filter choice, 2 the refresh and 3
  // the last change.
  ASSERT_EQ(fake_.businesses.size(), 4u);
  EXPECT_EQ(fake_.businesses[2].typeFilters, std::vector{BusinessType::outdoors});
  EXPECT_TRUE(fake_.businesses[3].typeFilters.empty());
  ASSERT_EQ(fake_.jobs.size(), 4u);
  EXPECT_EQ(fake_.jobs[2].typeFilters, std::vector{JobType::retail});
  EXPECT_EQ(fake_.jobs[2].offerFilters, std::vector{OfferType::internship});
  EXPECT_EQ(fake_.jobs[3].typeFilters, std::vector{JobType::education});
  EXPECT_EQ(fake_.jobs[3].offerFilters, std::vector{OfferType::internship});
  EXPECT_EQ(state.businessTypeFilters(), std::vector<BusinessType>{});
  EXPECT_EQ(state.offerTypeFilters(), std::vector{OfferType::internship});
}

TEST_F(HomeStateTest, OverlappingRequestsCompletingOutOfOrderLeaveTheLaterStartedResult) {
  HomeState state(std::nullopt, fake_.operations());
  int doneCount = 0;
  state._updateOverviewBusinessesBusinessCallback(std::vector{BusinessType::food},
                                                  [&] { ++doneCount; });
  state._updateOverviewBusinessesBusinessCallback(std::vector{BusinessType::shop},
                                                  [&] { ++doneCount; });
  state._updateOverviewBusinessesJobsCallback(std::vector{JobType::retail}, std::nullopt);
  state._updateOverviewBusinessesJobsCallback(std::vector{JobType::other}, std::nullopt);
  // These are references into the fake's vector. Starting another businesses request while they
  // are in use could reallocate it and leave them dangling, so they are taken after the last one.
  const auto& earlier = fake_.businesses[1].request;
  const auto& later = fake_.businesses[2].request;

  // The shop request started last but completes first. The food result that follows belongs to an
  // older request and must not replace it, and the two job requests below repeat the pattern.
  later->complete(businessesOf(BusinessType::shop, 2));
  earlier->complete(businessesOf(BusinessType::food, 5));
  fake_.jobs[2].request->complete(jobsOf(JobType::other, 1));
  fake_.jobs[1].request->complete(jobsOf(JobType::retail, 4));
  // The first request of all, completing last, is not shown either.
  fake_.businesses[0].request->complete(businessesOf(BusinessType::other, 7));

  EXPECT_EQ(state.refreshBusinessDataOverviewBusinessFuture(), later);
  EXPECT_EQ(state.refreshBusinessDataOverviewJobFuture(), fake_.jobs[2].request);
  // Both waiting callers are released, the dropped one too (a retry waits on it).
  EXPECT_EQ(doneCount, 2);
}

TEST_F(HomeStateTest, ARequestCompletingAfterTheShellIsGoneCallsNothing) {
  bool done = false;
  Request<BusinessesByType> pending;
  {
    HomeState state(std::nullopt, fake_.operations());
    state._updateOverviewBusinessesBusinessCallback(std::nullopt, [&] { done = true; });
    // The newest request, at index 1, is kept outside the scope so that it can be completed after
    // the state's destructor has run.
    pending = fake_.businesses.back().request;
  }
  pending->complete(businessesOf(BusinessType::food, 1));
  EXPECT_FALSE(done);
}

// Going from businesses to jobs signals; setting jobs again changes nothing and must stay silent,
// which gives a count of 1.
TEST_F(HomeStateTest, PageIndexChangesAreSignalledOnce) {
  HomeState state(HomePage::businesses, fake_.operations());
  int changes = 0;
  state.signal_page_changed().connect([&] { ++changes; });
  state.setPageIndex(HomePage::jobs);
  state.setPageIndex(HomePage::jobs);
  EXPECT_EQ(state.pageIndex(), HomePage::jobs);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(fake_.businesses.size(), 1u) << "switching pages starts no request";
  EXPECT_EQ(fake_.jobs.size(), 1u);
}

// One row describes the session before the automatic sign-in, the reply it gets and the session
// expected afterwards. A reply holding a string is what the server answered, even when that text
// is a refusal, while one holding an Error means that no answer came.
struct SignInCase {
  const char* name;
  bool loggedInBefore;
  std::optional<std::string> previousJwt;
  std::optional<ApiResult<std::string>> reply;  // none: no remembered sign-in
  std::optional<std::string> jwtAfter;
  bool loggedInAfter;
};

class InitialLoginTest : public HomeStateTest, public ::testing::WithParamInterface<SignInCase> {};

TEST_P(InitialLoginTest, SetsTheSessionFromTheReply) {
  const SignInCase& c = GetParam();
  // The session is prepared before the state exists, so the sign-in starts from the row's
  // situation.
  session_.loggedIn.set(c.loggedInBefore);
  session_.jwt.set(c.previousJwt);

  HomeState state(std::nullopt, fake_.operations());
  fake_.answerRemembered(c.reply ? std::optional(RememberedSignIn{"admin", "pw"}) : std::nullopt);
  // Fatal on a mismatch, because the next step indexes signIns[0].
  ASSERT_EQ(fake_.signIns.size(), c.reply ? 1u : 0u);
  if (c.reply)
    fake_.signIns[0].request->complete(*c.reply);

  // A refusal while signed out stores its text as the token and leaves the flag false. A
  // connection error keeps "old", and a refusal while signed in keeps "a.b.c".
  EXPECT_EQ(session_.jwt.value(), c.jwtAfter);
  EXPECT_EQ(session_.loggedIn.value(), c.loggedInAfter);
}

// The lambda turns each row's name into part of the test name, so names must be unique and purely
// alphanumeric for GoogleTest.
INSTANTIATE_TEST_SUITE_P(
    Cases, InitialLoginTest,
    ::testing::Values(
        SignInCase{"NothingRemembered", false, std::nullopt, std::nullopt, std::nullopt, false},
        SignInCase{"Accepted", false, std::nullopt, ApiResult<std::string>("a.b.c"), "a.b.c", true},
        SignInCase{"RefusedIsSilent", false, std::nullopt,
                   ApiResult<std::string>("Error: Invalid credentials"),
                   "Error: Invalid credentials", false},
        SignInCase{"NoConnectionIsDropped", false, "old", ApiResult<std::string>(Error{"refused"}),
                   "old", false},
        // A repeat after a save, refused while signed in: the session keeps its token.
        SignInCase{"RefusedRepeatKeepsTheSignedInToken", true, "a.b.c",
                   ApiResult<std::string>("Error: 503"), "a.b.c", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the dropped overview request: a sign-in writes to the session, not to the
// shell, so its result must still arrive once the HomeState is destroyed.
TEST_F(HomeStateTest, TheSignInEndsEvenWhenTheShellIsGone) {
  Request<std::string> signIn;
  {
    HomeState state(std::nullopt, fake_.operations());
    fake_.answerRemembered(RememberedSignIn{"admin", "pw"});
    signIn = fake_.signIns.at(0).request;
  }
  signIn->complete(std::string("a.b.c"));
  EXPECT_TRUE(session_.loggedIn.value());
}

}  // namespace
}  // namespace kivo::test
