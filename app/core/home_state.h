#pragma once

#include <sigc++/signal.h>
#include <sigc++/trackable.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/api_logic.h"
#include "app/core/home_page.h"
#include "app/core/remembered_sign_in.h"
#include "app/core/sign_in_attempt.h"

namespace kivo {

class Session;

// What the home shell asks of the outside world. of() gives a session's server,
// remembered sign-in and state; tests hand in stand-ins they complete themselves.
struct HomeOperations {
  std::function<Request<BusinessesByType>(const std::vector<BusinessType>& typeFilters)>
      fetchBusinessDataOverviewTypes;
  std::function<Request<JobsByType>(const std::vector<JobType>& typeFilters,
                                    const std::vector<OfferType>& offerFilters)>
      fetchBusinessDataOverviewJobs;
  std::function<void(std::function<void(std::optional<RememberedSignIn>)>)> loadRememberedSignIn;
  // The automatic sign-in runs the sign-in screen's exchange with these, and
  // reports its success here: the session's loggedIn.
  SignInServices signInServices;
  std::function<void(bool loggedIn)> updateLoggedIn;

  // They keep `session` alive.
  static HomeOperations of(Session& session);
};

// The state of the home shell that outlives any layout: the page shown, the
// server filters of the two overviews and the requests that they produced.
// A request replaces the shown one only once it has completed, and only when
// no request of the same overview started after it has been shown already, so
// overlapping requests completing out of order leave the later-started result.
class HomeState : public sigc::trackable {
 public:
  // Starts, in this order, the automatic sign-in, the jobs overview request and
  // the businesses overview request.
  HomeState(std::optional<HomePage> initialPage, HomeOperations operations);

  [[nodiscard]] HomePage pageIndex() const { return pageIndex_; }
  void setPageIndex(HomePage pageIndex);

  [[nodiscard]] const std::vector<BusinessType>& businessTypeFilters() const {
    return businessTypeFilters_;
  }
  [[nodiscard]] const std::vector<JobType>& jobTypeFilters() const { return jobTypeFilters_; }
  [[nodiscard]] const std::vector<OfferType>& offerTypeFilters() const { return offerTypeFilters_; }

  [[nodiscard]] const Request<BusinessesByType>& refreshBusinessDataOverviewBusinessFuture() const {
    return refreshBusinessDataOverviewBusinessFuture_;
  }
  [[nodiscard]] const Request<JobsByType>& refreshBusinessDataOverviewJobFuture() const {
    return refreshBusinessDataOverviewJobFuture_;
  }

  // Repeats the businesses request; a given set becomes the filter, none keeps
  // the current one. `done` runs once the request has completed and, unless a
  // later one was shown first, has been handed over.
  void _updateOverviewBusinessesBusinessCallback(
      std::optional<std::vector<BusinessType>> typeFilters, std::function<void()> done = {});
  // The same for the jobs request; each set given replaces its filter.
  void _updateOverviewBusinessesJobsCallback(std::optional<std::vector<JobType>> typeFilters,
                                             std::optional<std::vector<OfferType>> offerFilters,
                                             std::function<void()> done = {});

  // Emitted after a completed request has replaced the shown one.
  sigc::signal<void()>& signal_businesses_changed() { return businessesChanged_; }
  sigc::signal<void()>& signal_jobs_changed() { return jobsChanged_; }
  sigc::signal<void()>& signal_page_changed() { return pageChanged_; }

 private:
  // Requests of one overview are numbered as they start; the highest number
  // handed over so far is the one on screen.
  struct Generations {
    std::uint64_t started = 0;
    std::uint64_t shown = 0;
  };

  template <typename T>
  void handOverWhenComplete(const Request<T>& request, Generations& generations, Request<T>& shown,
                            sigc::signal<void()>& changed, std::function<void()> done);

  HomeOperations operations_;
  HomePage pageIndex_;
  std::vector<BusinessType> businessTypeFilters_;
  std::vector<JobType> jobTypeFilters_;
  std::vector<OfferType> offerTypeFilters_;
  Request<JobsByType> refreshBusinessDataOverviewJobFuture_;
  Request<BusinessesByType> refreshBusinessDataOverviewBusinessFuture_;
  Generations jobGenerations_;
  Generations businessGenerations_;
  sigc::signal<void()> businessesChanged_;
  sigc::signal<void()> jobsChanged_;
  sigc::signal<void()> pageChanged_;
};

// The automatic sign-in with the remembered credentials: the sign-in screen's
// exchange, whose failures it leaves unsaid. It ends on its own even when the home
// shell that started it is gone: it only touches the session.
void initialLogin(const HomeOperations& operations);

}  // namespace kivo
