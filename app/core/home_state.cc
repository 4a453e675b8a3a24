#include "app/core/home_state.h"

#include <sigc++/adaptors/track_obj.h>

#include <memory>
#include <utility>

#include "app/core/global_vars.h"

namespace kivo {

HomeOperations HomeOperations::session() {
  HomeOperations operations;
  operations.fetchBusinessDataOverviewTypes = [](const std::vector<BusinessType>& typeFilters) {
    return sessionApi().fetchBusinessDataOverviewTypes(typeFilters);
  };
  operations.fetchBusinessDataOverviewJobs = [](const std::vector<JobType>& typeFilters,
                                                const std::vector<OfferType>& offerFilters) {
    return sessionApi().fetchBusinessDataOverviewJobs(typeFilters, offerFilters);
  };
  operations.loadRememberedSignIn = [](auto done) { kivo::loadRememberedSignIn(std::move(done)); };
  operations.signIn = [](const std::string& userName, const std::string& password) {
    return sessionApi().signIn(userName, password);
  };
  return operations;
}

void initialLogin(const HomeOperations& operations) {
  // Copies of what the chain needs, so that it ends even when the home shell is gone.
  operations.loadRememberedSignIn(
      [signIn = operations.signIn](std::optional<RememberedSignIn> remembered) {
        if (!remembered)
          return;
        Request<std::string> request = signIn(remembered->userName, remembered->password);
        // The slot holds the request only weakly: the request owns the slot.
        request->signal_completed().connect([weak = std::weak_ptr(request)] {
          auto completed = weak.lock();
          if (!completed)
            return;
          const std::string* text = completed->result().data();
          // A failure to connect is dropped without a word.
          if (text == nullptr)
            return;
          const bool refused = isSignInRefusal(*text);
          // A refused repeat of the sign-in must not take the token of a session that
          // is signed in: its controls stay, and every save would then be refused.
          if (refused && globalVars().loggedIn.value())
            return;
          globalVars().jwt.set(*text);
          if (!refused)
            globalVars().loggedIn.set(true);
        });
      });
}

HomeState::HomeState(std::optional<int> initialPage, HomeOperations operations)
    : operations_(std::move(operations)), pageIndex_(initialPage.value_or(0)) {
  // The sign-in waits for the preferences, so its request goes out after the two below.
  initialLogin(operations_);
  refreshBusinessDataOverviewJobFuture_ =
      operations_.fetchBusinessDataOverviewJobs(jobTypeFilters_, offerTypeFilters_);
  refreshBusinessDataOverviewBusinessFuture_ =
      operations_.fetchBusinessDataOverviewTypes(businessTypeFilters_);
}

void HomeState::setPageIndex(int pageIndex) {
  if (pageIndex == pageIndex_)
    return;
  pageIndex_ = pageIndex;
  pageChanged_.emit();
}

template <typename T>
void HomeState::handOverWhenComplete(const Request<T>& request, Generations& generations,
                                     Request<T>& shown, sigc::signal<void()>& changed,
                                     std::function<void()> done) {
  const std::uint64_t generation = ++generations.started;
  auto handOver = [weak = std::weak_ptr(request), generation, &generations, &shown, &changed,
                   done = std::move(done)] {
    auto completed = weak.lock();
    if (completed && generation > generations.shown) {
      generations.shown = generation;
      shown = completed;
      changed.emit();
    }
    if (done)
      done();
  };
  // Bound to this state: a home shell that is gone is not called back.
  request->signal_completed().connect(sigc::track_obj(std::move(handOver), *this));
}

void HomeState::_updateOverviewBusinessesBusinessCallback(
    std::optional<std::vector<BusinessType>> typeFilters, std::function<void()> done) {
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
  handOverWhenComplete(
      operations_.fetchBusinessDataOverviewJobs(jobTypeFilters_, offerTypeFilters_),
      jobGenerations_, refreshBusinessDataOverviewJobFuture_, jobsChanged_, std::move(done));
}

}  // namespace kivo
