#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/button.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <memory>

#include "app/core/records.h"
#include "app/pages/detail_services.h"
#include "app/ui/detail_actions.h"
#include "app/ui/detail_cards.h"
#include "runtime/toolkit/icon_button.h"
#include "runtime/toolkit/scaffold.h"

namespace kivo {

// The screen of one job listing and the business that offers it, drawn from
// the two records it was opened with; it requests nothing itself. The
// business name leads to the business's own screen. Administrators get edit
// and delete in the top bar, following the sign-in as it changes.
class JobListingDetail : public runtime::Scaffold {
 public:
  JobListingDetail(JobListing listing, Business business, DetailServices services);

  [[nodiscard]] const JobListing& listing() const { return listing_; }
  [[nodiscard]] const Business& business() const { return business_; }

  [[nodiscard]] DetailBody& body() { return body_; }
  [[nodiscard]] runtime::IconButton& editButton() { return actions_.editButton(); }
  [[nodiscard]] runtime::IconButton& deleteButton() { return actions_.deleteButton(); }
  [[nodiscard]] DetailLogo* logo() const { return logo_; }
  [[nodiscard]] Gtk::Label* heading() const { return heading_; }
  [[nodiscard]] Gtk::Button* businessName() const { return businessName_; }
  // Null when the listing has no link or no wage.
  [[nodiscard]] DetailRow* linkRow() const { return linkRow_; }
  [[nodiscard]] Gtk::Widget* wageCard() const { return wageCard_; }
  [[nodiscard]] DeleteConfirmation& deleteConfirmation() { return actions_.deleteConfirmation(); }

  // The edit button: the listing form with this listing and its business.
  sigc::signal<void(const JobListing&, const Business&)>& signal_edit() { return edit_signal_; }
  // The business name: the business's own screen, by its id and name.
  sigc::signal<void(std::int64_t, const Glib::ustring&)>& signal_open_business() {
    return openBusiness_;
  }
  // The listing was deleted on the server.
  sigc::signal<void()>& signal_deleted() { return actions_.signal_deleted(); }

 private:
  void detailBody();
  std::unique_ptr<DetailCard> summaryCard();

  DetailServices services_;
  JobListing listing_;
  Business business_;
  DetailActions actions_;
  DetailBody body_;
  DetailLogo* logo_ = nullptr;
  Gtk::Label* heading_ = nullptr;
  Gtk::Button* businessName_ = nullptr;
  DetailRow* linkRow_ = nullptr;
  Gtk::Widget* wageCard_ = nullptr;
  sigc::signal<void(const JobListing&, const Business&)> edit_signal_;
  sigc::signal<void(std::int64_t, const Glib::ustring&)> openBusiness_;
};

}  // namespace kivo
