#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>
#include <sigc++/slot.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/shared/api_logic.h"
#include "app/shared/widgets.h"
#include "runtime/toolkit/collapsing_top_bar.h"
#include "runtime/toolkit/icon_button.h"

namespace kivo {

// The second page of the home shell: every job listing of the directory under
// the collapsing top bar. It shows the state of the request the home shell hands
// it, and keeps what it showed last while a new request is under way.
class JobsOverview : public Gtk::Box {
 public:
  // Repeats the request (with a new filter, or the current one for none);
  // `done` runs once the new result has been handed over.
  using UpdateJobsCallback = std::function<void(std::optional<std::vector<JobType>> typeFilters,
                                                std::optional<std::vector<OfferType>> offerFilters,
                                                std::function<void()> done)>;

  JobsOverview(Request<JobsByType> overviewRequest, UpdateJobsCallback updateJobsCallback,
               std::function<void()> themeCallback, sigc::slot<void(bool)> updateLoggedIn);
  ~JobsOverview() override;

  void setOverviewRequest(Request<JobsByType> overviewRequest);
  void setWidescreen(bool widescreen);
  void setSearch(const Glib::ustring& text);

  [[nodiscard]] const Glib::ustring& searchQuery() const { return searchQuery_; }
  [[nodiscard]] Gtk::ScrolledWindow& scroller() { return view_.scroller(); }
  [[nodiscard]] runtime::CollapsingScrollView& scrollView() { return view_; }
  [[nodiscard]] MainSliverAppBar& appBar() { return appBar_; }
  // What the body shows now.
  [[nodiscard]] Gtk::Widget* content() const { return content_.get(); }

 private:
  void _showRequestState();
  void _retry();

  UpdateJobsCallback updateJobsCallback_;
  runtime::CollapsingScrollView view_;
  runtime::IconButton filterButton_;
  MainSliverAppBar appBar_;
  Request<JobsByType> overviewRequest_;
  sigc::connection requestCompleted_;
  std::unique_ptr<Gtk::Widget> content_;
  std::optional<JobsByType> overviewJobs_;
  bool hasLoadedData_ = false;
  Glib::ustring searchQuery_;
  std::vector<JobType> selectedJobTypes_;
  std::vector<OfferType> selectedOfferTypes_;
  bool isRetrying_ = false;
};

}  // namespace kivo
