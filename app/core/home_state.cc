/*
 * Starts the home shell's automatic sign-in and overview requests and decides which result is on
 * screen. The constructor puts its two requests straight into the shown places; a later reload
 * stores its filters, sends a request and passes it to handOverWhenComplete, which swaps it in on
 * completion and emits the overview's signal. Jobs and businesses number their requests
 * separately, so neither holds back the other.
 */
#include "app/core/home_state.h"

#include <sigc++/adaptors/track_obj.h>

#include <memory>
#include <utility>

#include "app/core/session.h"

namespace kivo {

HomeOperations HomeOperations::of(Session& session) {
  // Needs a session already owned by a shared_ptr; otherwise this throws.
  std::shared_ptr<Session> kept = session.shared_from_this();
  HomeOperations operations;
  operations.fetchBusinessDataOverviewTypes = [kept](const std::vector<BusinessType>& typeFilters) {
    return kept->api().fetchBusinessDataOverviewTypes(typeFilters);
  };
  operations.fetchBusinessDataOverviewJobs = [kept](const std::vector<JobType>& typeFilters,
                                                    const std::vector<OfferType>& offerFilters) {
    return kept->api().fetchBusinessDataOverviewJobs(typeFilters, offerFilters);
  };
  operations.loadRememberedSignIn = [kept](auto done) {
    kivo::loadRememberedSignIn(*kept, std::move(done));
  };
  operations.signInServices = programSignInServices(session);
  operations.updateLoggedIn = [kept](bool loggedIn) { kept->loggedIn.set(loggedIn); };
  return operations;
}

void initialLogin(const HomeOperations& operations) {
  // A copy of what the exchange needs, so that it ends even when the home shell is gone.
  operations.loadRememberedSignIn([services = operations.signInServices,
                                   updateLoggedIn = operations.updateLoggedIn](
                                      std::optional<RememberedSignIn> remembered) {
    // With nothing remembered no attempt starts, and the logged-in state stays as it was.
    if (!remembered)
      return;
    SignInAttempt::start(
        services, {std::move(remembered->userName), std::move(remembered->password), std::nullopt},
        [updateLoggedIn](bool loggedIn) { updateLoggedIn(loggedIn); });
  });
}

HomeState::HomeState(std::optional<HomePage> initialPage, HomeOperations operations)
    : operations_(std::move(operations)), pageIndex_(initialPage.value_or(HomePage::businesses)) {
  // The sign-in waits for the preferences, so its request goes out after the two below.
  initialLogin(operations_);
  // Shown at once, with empty filters. The first requests take no number, so the first reload,
  // number 1, is above the initial 0 and replaces them.
  refreshBusinessDataOverviewJobFuture_ =
      operations_.fetchBusinessDataOverviewJobs(jobTypeFilters_, offerTypeFilters_);
  refreshBusinessDataOverviewBusinessFuture_ =
      operations_.fetchBusinessDataOverviewTypes(businessTypeFilters_);
}

void HomeState::setPageIndex(HomePage pageIndex) {
  if (pageIndex == pageIndex_)
    return;
  pageIndex_ = pageIndex;
  pageChanged_.emit();
}

template <typename T>
void HomeState::handOverWhenComplete(const Request<T>& request, Generations& generations,
                                     Request<T>& shown, sigc::signal<void()>& changed,
                                     std::function<void()> done) {
  // Example: requests 1 and 2 overlap and 2 completes first. 2 > 0, so it is shown; when 1
  // completes, 1 > 2 fails and its result is dropped.
  const std::uint64_t generation = ++generations.started;
  // Weak, because the request's own signal stores this closure: a strong pointer would make the
  // request keep itself alive. The captured references are to members of this state, so the
  // connection must not outlive it.
  auto handOver = [weak = std::weak_ptr(request), generation, &generations, &shown, &changed,
                   done = std::move(done)] {
    auto completed = weak.lock();
    if (completed && generation > generations.shown) {
      generations.shown = generation;
      shown = completed;
      changed.emit();
    }
    // Runs for a dropped result too, so a caller waiting on it is still told; for a shown one it
    // follows the signal.
    if (done)
      done();
  };
  // Bound to this state: a home shell that is gone is not called back.
  request->signal_completed().connect(sigc::track_obj(std::move(handOver), *this));
}

void HomeState::_updateOverviewBusinessesBusinessCallback(
    std::optional<std::vector<BusinessType>> typeFilters, std::function<void()> done) {
  // No value keeps the filter, an empty vector clears it. It is stored before the request goes
  // out, so it may be ahead of the result on screen.
  if (typeFilters)
    businessTypeFilters_ = std::move(*typeFilters);
  handOverWhenComplete(operations_.fetchBusinessDataOverviewTypes(businessTypeFilters_),
                       businessGenerations_, refreshBusinessDataOverviewBusinessFuture_,
                       businessesChanged_, std::move(done));
}

void HomeState::_updateOverviewBusinessesJobsCallback(
    std::optional<std::vector<JobType>> typeFilters,
    std::optional<std::vector<OfferType>> offerFilters, std::function<void()> done) {
  if (typeFilters)
    jobTypeFilters_ = std::move(*typeFilters);
  if (offerFilters)
    offerTypeFilters_ = std::move(*offerFilters);
  // Both filters are sent even when only one was given.
  handOverWhenComplete(
      operations_.fetchBusinessDataOverviewJobs(jobTypeFilters_, offerTypeFilters_),
      jobGenerations_, refreshBusinessDataOverviewJobFuture_, jobsChanged_, std::move(done));
}

}  // namespace kivo
