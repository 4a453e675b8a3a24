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

// The first page of the home shell: every business of the directory under the
// collapsing top bar. It shows the state of the request the home shell hands
// it, and keeps what it showed last while a new request is under way.
class BusinessesOverview : public Gtk::Box {
 public:
  // Repeats the request (with a new filter, or the current one for none);
  // `done` runs once the new result has been handed over.
  using UpdateBusinessesCallback = std::function<void(
      std::optional<std::vector<BusinessType>> typeFilters, std::function<void()> done)>;

  BusinessesOverview(Request<BusinessesByType> overviewRequest,
                     UpdateBusinessesCallback updateBusinessesCallback,
                     std::function<void()> themeCallback, sigc::slot<void(bool)> updateLoggedIn);
  ~BusinessesOverview() override;

  void setOverviewRequest(Request<BusinessesByType> overviewRequest);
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

  UpdateBusinessesCallback updateBusinessesCallback_;
  runtime::CollapsingScrollView view_;
  runtime::IconButton filterButton_;
  MainSliverAppBar appBar_;
  Request<BusinessesByType> overviewRequest_;
  sigc::connection requestCompleted_;
  std::unique_ptr<Gtk::Widget> content_;
  std::optional<BusinessesByType> overviewBusinesses_;
  bool hasLoadedData_ = false;
  Glib::ustring searchQuery_;
  std::vector<BusinessType> selectedBusinessTypes_;
  bool isRetrying_ = false;
};

}  // namespace kivo
