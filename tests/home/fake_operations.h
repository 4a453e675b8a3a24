#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/home_state.h"
#include "app/core/session.h"
#include "tests/test_records.h"
#include "tests/test_session.h"

namespace kivo::test {

// Stand-ins for the home shell's server and remembered sign-in: every call is
// recorded with its request, which the test completes when and how it likes.
// The token and the signed-in flag are those of `session`.
struct FakeOperations {
  explicit FakeOperations(std::shared_ptr<Session> session = testSession())
      : session(std::move(session)) {}

  struct BusinessesCall {
    std::vector<BusinessType> typeFilters;
    Request<BusinessesByType> request;
  };
  struct JobsCall {
    std::vector<JobType> typeFilters;
    std::vector<OfferType> offerFilters;
    Request<JobsByType> request;
  };
  struct SignInCall {
    std::string userName;
    std::string password;
    Request<std::string> request;
  };

  std::shared_ptr<Session> session;
  // Names of the calls in the order they were made: "remembered", "jobs", "businesses", "signIn".
  std::vector<std::string> order;
  std::vector<BusinessesCall> businesses;
  std::vector<JobsCall> jobs;
  std::vector<SignInCall> signIns;
  std::function<void(std::optional<RememberedSignIn>)> pendingLoad;

  void answerRemembered(std::optional<RememberedSignIn> remembered) {
    auto done = std::exchange(pendingLoad, {});
    done(std::move(remembered));
  }

  HomeOperations operations() {
    HomeOperations operations = HomeOperations::of(*session);
    operations.fetchBusinessDataOverviewTypes = [this](const std::vector<BusinessType>& types) {
      order.push_back("businesses");
      businesses.push_back({types, std::make_shared<ApiRequest<BusinessesByType>>()});
      return businesses.back().request;
    };
    operations.fetchBusinessDataOverviewJobs = [this](const std::vector<JobType>& types,
                                                      const std::vector<OfferType>& offers) {
      order.push_back("jobs");
      jobs.push_back({types, offers, std::make_shared<ApiRequest<JobsByType>>()});
      return jobs.back().request;
    };
    // Answers when the test says so, as the store answers once it is loaded.
    operations.loadRememberedSignIn = [this](auto done) {
      order.push_back("remembered");
      pendingLoad = std::move(done);
    };
    // The session's token and signed-in flag; only the server is a stand-in.
    operations.signInServices.signIn = [this](const std::string& userName,
                                              const std::string& password) {
      order.push_back("signIn");
      signIns.push_back({userName, password, std::make_shared<ApiRequest<std::string>>()});
      return signIns.back().request;
    };
    return operations;
  }
};

// A businesses overview of one group holding `count` businesses of `type`.
inline BusinessesByType businessesOf(BusinessType type, int count) {
  return {{type, numberedBusinesses(count)}};
}

// A jobs overview of one group: `count` businesses of one listing each.
inline JobsByType jobsOf(JobType type, int count) {
  return {{type, numberedBusinesses(count, JobListing{.name = "Job"})}};
}

}  // namespace kivo::test
