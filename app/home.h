#pragma once

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/stack.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/core/home_state.h"
#include "app/core/session.h"
#include "app/pages/businesses_overview.h"
#include "app/pages/jobs_overview.h"
#include "runtime/toolkit/floating_button.h"
#include "runtime/toolkit/icon_button.h"
#include "runtime/toolkit/navigation_bar.h"
#include "runtime/toolkit/navigation_rail.h"
#include "runtime/toolkit/pull_to_refresh.h"
#include "runtime/toolkit/screen.h"

namespace kivo {

// The content area of the home shell: both overview pages at once, only the
// one at the page index shown; the hidden one keeps all of its state.
class ContentPane : public Gtk::Stack {
 public:
  explicit ContentPane(BusinessesOverview& businesses);
  // The job listings page, second; added once.
  void addJobs(JobsOverview& jobs);
  void showPage(HomePage pageIndex);
};

// The first screen: the frame around the two overviews. It owns what they
// share (the page shown, their server filters and requests) and the navigation
// controls: a vertical strip in wide windows, a bottom bar in narrow ones.
class Home : public runtime::Screen {
 public:
  // `session` outlives the home; `operations` are usually HomeOperations::of(session).
  Home(Session& session, std::function<void()> themeCallback, std::optional<HomePage> initialPage,
       HomeOperations operations);
  ~Home() override;

  // Records a sign-in or sign-out; every administrator control follows.
  void _updateLoggedIn(bool value);

  [[nodiscard]] bool widescreen() const { return widescreen_; }
  [[nodiscard]] HomeState& state() { return state_; }
  [[nodiscard]] BusinessesOverview& businessesOverview() { return businesses_; }
  // Built on first use: when its page is shown, when asked for here, or once
  // the first frame of the home is drawn, whichever comes first.
  [[nodiscard]] JobsOverview& jobsOverview();
  [[nodiscard]] ContentPane& contentPane() { return contentPane_; }
  [[nodiscard]] runtime::NavigationRail& navigationRail() { return rail_; }
  [[nodiscard]] runtime::NavigationBar& bottomBar() { return bottomBar_; }
  [[nodiscard]] runtime::FloatingButton& addButton() { return addButton_; }
  [[nodiscard]] runtime::IconButton& themeButton() { return themeButton_; }
  [[nodiscard]] runtime::PullToRefresh& refresh() { return refresh_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void _setWidescreen(bool widescreen);
  void _layout();
  void _showPage();
  void _showSessionState();
  void _onRefresh();
  void _buildJobs();
  void _buildJobsAfterFirstFrame();

  // The overviews are built from the callback and the state, and the content
  // pane from the overviews: each is declared before what is built from it.
  Session& session_;
  std::function<void()> themeCallback_;
  HomeState state_;
  BusinessesOverview businesses_;
  // The page not shown at start waits for the first frame: building it takes
  // a tenth of the program's start-up work.
  std::unique_ptr<JobsOverview> jobs_;
  runtime::PullToRefresh refresh_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
  runtime::NavigationRail rail_;
  Gtk::Image logo_;
  runtime::FloatingButton addButton_;
  runtime::IconButton themeButton_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  ContentPane contentPane_;
  runtime::NavigationBar bottomBar_;
  bool widescreen_ = true;
  sigc::connection loggedInConnection_;
  sigc::connection themeModeConnection_;
  sigc::connection firstDrawConnection_;
  sigc::connection buildJobsConnection_;
};

}  // namespace kivo
