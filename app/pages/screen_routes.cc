/*
 * Looks up the navigator and the session around a widget, builds the next screen with services
 * taken from that session, and pushes it. The signals of the two detail screens lead back into
 * these same functions, with the detail itself as the widget to look up from. A deletion takes
 * another path: it replaces the whole MainApp, under the same session, instead of pushing a
 * screen.
 */
#include "app/pages/screen_routes.h"

#include <glibmm/main.h>
#include <gtkmm/container.h>

#include <memory>
#include <utility>

#include "app/main_app.h"
#include "app/pages/business_detail.h"
#include "app/pages/create_edit_business.h"
#include "app/pages/create_edit_listing.h"
#include "app/pages/listing_detail.h"
#include "app/ui/session_scope.h"
#include "runtime/toolkit/navigator.h"

namespace kivo {
namespace {

// The walk begins at the widget itself, so a MainApp passed in finds itself; it ends with null
// after the topmost parent.
MainApp* enclosingMainApp(Gtk::Widget& widget) {
  for (Gtk::Widget* ancestor = &widget; ancestor != nullptr; ancestor = ancestor->get_parent()) {
    if (auto* app = dynamic_cast<MainApp*>(ancestor))
      return app;
  }
  return nullptr;
}

}  // namespace

void openBusinessDetail(Gtk::Widget& from, std::int64_t id, Glib::ustring name) {
  runtime::Navigator* navigator = runtime::Navigator::of(from);
  Session* session = SessionScope::of(from);
  if (!navigator || !session)
    return;
  auto screen = std::make_unique<BusinessDetail>(id, std::move(name), DetailServices::of(*session));
  // Taken before the move below, which empties `screen` but leaves the object at its address, so
  // the handlers can go on using it.
  BusinessDetail& detail = *screen;
  detail.signal_edit().connect(
      [&detail](const Business& business) { openBusinessForm(detail, business); });
  detail.signal_add_listing().connect(
      [&detail](const Business& business) { openJobListingForm(detail, std::nullopt, business); });
  detail.signal_edit_listing().connect(
      [&detail](const JobListing& listing, const Business& business) {
        openJobListingForm(detail, listing, business);
      });
  detail.signal_open_listing().connect(
      [&detail](const JobListing& listing, const Business& business) {
        openJobListingDetail(detail, listing, business);
      });
  detail.signal_deleted().connect([&detail] { openFreshHome(detail, HomePage::businesses); });
  navigator->push(std::move(screen));
}

void openJobListingDetail(Gtk::Widget& from, JobListing listing, Business business) {
  runtime::Navigator* navigator = runtime::Navigator::of(from);
  Session* session = SessionScope::of(from);
  if (!navigator || !session)
    return;
  auto screen = std::make_unique<JobListingDetail>(std::move(listing), std::move(business),
                                                   DetailServices::of(*session));
  JobListingDetail& detail = *screen;
  // The handler's `listing` and `business` are the signal's arguments; the function's own
  // parameters of those names have been moved from by now.
  detail.signal_edit().connect([&detail](const JobListing& listing, const Business& business) {
    openJobListingForm(detail, listing, business);
  });
  detail.signal_open_business().connect([&detail](std::int64_t id, const Glib::ustring& name) {
    openBusinessDetail(detail, id, name);
  });
  detail.signal_deleted().connect([&detail] { openFreshHome(detail, HomePage::jobs); });
  navigator->push(std::move(screen));
}

void openBusinessForm(Gtk::Widget& from, std::optional<Business> inputBusiness) {
  runtime::Navigator* navigator = runtime::Navigator::of(from);
  Session* session = SessionScope::of(from);
  if (navigator && session)
    navigator->push(
        std::make_unique<CreateEditBusiness>(std::move(inputBusiness), FormServices::of(*session)));
}

void openJobListingForm(Gtk::Widget& from, std::optional<JobListing> inputJobListing,
                        std::optional<Business> inputBusiness) {
  runtime::Navigator* navigator = runtime::Navigator::of(from);
  Session* session = SessionScope::of(from);
  if (navigator && session)
    navigator->push(std::make_unique<CreateEditJobListing>(
        std::move(inputJobListing), std::move(inputBusiness), FormServices::of(*session)));
}

void openFreshHome(Gtk::Widget& from, HomePage initialPage) {
  MainApp* current = enclosingMainApp(from);
  // A MainApp without a parent leaves no place to put its successor, so it is treated like none at
  // all.
  Gtk::Container* root = current ? current->get_parent() : nullptr;
  if (!root)
    return;
  // A managed widget taken out of its container is the taker's to delete
  // (gtkmm keeps it alive for that). The old frame leaves the window now and
  // goes once the loop is idle: the caller is still inside one of its handlers.
  root->remove(*current);
  // The handler does nothing; its capture is what counts. Once it has run, the slot is dropped and
  // the last shared_ptr deletes the old frame. A unique_ptr would not do, as a slot needs a
  // functor it can copy. Idle handlers run from the main loop, so `current` is still alive when
  // its session is read below.
  Glib::signal_idle().connect_once([old = std::shared_ptr<MainApp>(current)] {});
  // The session goes on in the fresh one: the sign-in and the theme stay.
  auto* fresh = Gtk::make_managed<MainApp>(current->session().shared_from_this(), initialPage);
  root->add(*fresh);
  fresh->show();
  // A focus inside the old frame went with it; this gives it to the first control of the new one
  // that takes it.
  fresh->child_focus(Gtk::DIR_TAB_FORWARD);
}

}  // namespace kivo
