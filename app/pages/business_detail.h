#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/api_logic.h"
#include "app/pages/detail_services.h"
#include "app/ui/detail_actions.h"
#include "app/ui/detail_cards.h"
#include "app/ui/request_state_view.h"
#include "runtime/toolkit/icon_button.h"
#include "runtime/toolkit/scaffold.h"

namespace kivo {

// The listings card's title, "Available Postitions ({count})", with the add
// button at its far right while an administrator is signed in.
class GetListingsTitle : public Gtk::Box {
 public:
  GetListingsTitle(const Business& business, bool loggedIn);

  [[nodiscard]] Gtk::Label& title() { return title_; }
  // Null while nobody is signed in.
  [[nodiscard]] runtime::IconButton* addButton() { return add_; }

 private:
  Gtk::Label title_;
  runtime::IconButton* add_ = nullptr;
};

// One listing of a business: a row that opens the listing, with the edit
// button beside it (getEditIcon) while an administrator is signed in. The
// edit button is the row's neighbour, not part of it, so it never opens the
// listing.
class JobListItem : public Gtk::Box {
 public:
  JobListItem(const JobListing& listing, bool loggedIn);

  [[nodiscard]] DetailRow& row() { return row_; }
  // Null while nobody is signed in.
  [[nodiscard]] runtime::IconButton* editButton() { return edit_; }

 private:
  runtime::IconButton* getEditIcon(bool loggedIn);

  DetailRow row_;
  runtime::IconButton* edit_ = nullptr;
};

// The listings of a business, one JobListItem each, in the order of its list;
// as tall as its rows, scrolling with the page.
class JobList : public Gtk::Box {
 public:
  JobList(const Business& business, bool loggedIn);
  [[nodiscard]] const std::vector<JobListItem*>& items() const { return items_; }

 private:
  std::vector<JobListItem*> items_;
};

// The screen of one business, loaded afresh from the server by its id. While
// the request runs, the top bar shows the name it was opened with; then the
// business, or the message with "Retry", or the error text. Administrators get
// edit and delete in the top bar, the add button of the listings card and an
// edit button on each listing row; these follow the sign-in as it changes.
//
// The screen opens nothing itself: what the user asks for is emitted, and the
// program's routes open the screen it leads to.
class BusinessDetail : public runtime::Scaffold {
 public:
  static constexpr const char* kNoListings = "No job listings exist.";

  BusinessDetail(std::int64_t id, Glib::ustring name, DetailServices services);
  ~BusinessDetail() override;

  [[nodiscard]] std::int64_t id() const { return id_; }
  [[nodiscard]] const Request<Business>& loadBusiness() const { return loadBusiness_; }
  // The loaded business, or null while there is none.
  [[nodiscard]] const Business* business() const;

  // What the body shows now: the loading indicator, the message panel, the
  // error text or the scrolling detail body.
  [[nodiscard]] Gtk::Widget* content() const { return content_; }
  [[nodiscard]] runtime::MessagePanel& messagePanel() { return requestState_.messagePanel(); }
  [[nodiscard]] Gtk::Label& errorText() { return requestState_.errorText(); }
  [[nodiscard]] DetailBody& body() { return body_; }
  [[nodiscard]] runtime::IconButton& editButton() { return actions_.editButton(); }
  [[nodiscard]] runtime::IconButton& deleteButton() { return actions_.deleteButton(); }
  // The pieces of the body as last drawn; null when not drawn.
  [[nodiscard]] GetListingsTitle* listingsTitle() const { return listingsTitle_; }
  [[nodiscard]] JobList* jobList() const { return jobList_; }
  [[nodiscard]] Gtk::Button* addOneButton() const { return addOne_; }
  [[nodiscard]] DetailRow* websiteRow() const { return websiteRow_; }
  [[nodiscard]] DetailRow* locationRow() const { return locationRow_; }
  [[nodiscard]] DetailLogo* logo() const { return logo_; }
  [[nodiscard]] DeleteConfirmation& deleteConfirmation() { return actions_.deleteConfirmation(); }

  // The edit button: the business form with the loaded business.
  sigc::signal<void(const Business&)>& signal_edit() { return edit_signal_; }
  // The add button and "add one?": the listing form for a new listing here.
  sigc::signal<void(const Business&)>& signal_add_listing() { return addListing_; }
  // A listing row's edit button: the listing form with that listing.
  sigc::signal<void(const JobListing&, const Business&)>& signal_edit_listing() {
    return editListing_;
  }
  // A listing row: the listing's own screen.
  sigc::signal<void(const JobListing&, const Business&)>& signal_open_listing() {
    return openListing_;
  }
  // The business was deleted on the server.
  sigc::signal<void()>& signal_deleted() { return actions_.signal_deleted(); }

 private:
  void _onLoaded();
  void _retry();
  void _redraw();
  void _show(Gtk::Widget& widget);
  void _addListing();
  using ListingSignal = sigc::signal<void(const JobListing&, const Business&)>;
  // Hands the loaded business's listing at `index` and the business to `signal`.
  void _handOverListing(ListingSignal& signal, std::size_t index);
  void detailBody(const Business& business);
  std::unique_ptr<DetailCard> headCard(const Business& business);
  std::unique_ptr<DetailCard> listingsCard(const Business& business, bool loggedIn);

  DetailServices services_;
  std::int64_t id_;
  Glib::ustring name_;
  Request<Business> loadBusiness_;
  // The repeated request while it runs; the message panel stays meanwhile.
  Request<Business> retrying_;
  sigc::connection loadCompleted_;
  sigc::connection loggedInChanged_;

  // Acts on the loaded business only.
  DetailActions actions_;
  RequestStateView requestState_;
  DetailBody body_;
  Gtk::Widget* content_ = nullptr;
  GetListingsTitle* listingsTitle_ = nullptr;
  JobList* jobList_ = nullptr;
  Gtk::Button* addOne_ = nullptr;
  DetailRow* websiteRow_ = nullptr;
  DetailRow* locationRow_ = nullptr;
  DetailLogo* logo_ = nullptr;

  sigc::signal<void(const Business&)> edit_signal_;
  sigc::signal<void(const Business&)> addListing_;
  sigc::signal<void(const JobListing&, const Business&)> editListing_;
  sigc::signal<void(const JobListing&, const Business&)> openListing_;
};

}  // namespace kivo
