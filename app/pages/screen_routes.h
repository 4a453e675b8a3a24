#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/widget.h>

#include <cstdint>
#include <optional>

#include "app/core/home_page.h"
#include "app/core/records.h"

namespace kivo {

// The ways between the screens. Screens do not include one another: each
// emits what the user asked for, and these open the screen it leads to on
// the navigator that holds `from` (any widget of the screen asking), with the
// services of the session that holds it (SessionScope). Nothing happens when
// `from` is on no navigator or in no session's scope.

// The business's screen, which loads it by `id`; `name` is its title meanwhile.
void openBusinessDetail(Gtk::Widget& from, std::int64_t id, Glib::ustring name);
// The listing's screen, drawn from the two records as they are.
void openJobListingDetail(Gtk::Widget& from, JobListing listing, Business business);

// The business form: a new business when `inputBusiness` is absent.
void openBusinessForm(Gtk::Widget& from, std::optional<Business> inputBusiness);
// The job listing form: a new listing when `inputJobListing` is absent;
// `inputBusiness` is the business offering it, when it is known.
void openJobListingForm(Gtk::Widget& from, std::optional<JobListing> inputJobListing,
                        std::optional<Business> inputBusiness);

// Starts the program's main screen afresh in place of the one that holds
// `from`: a new MainApp showing page `initialPage` first, which loads both overviews anew and
// repeats the automatic sign-in. Every screen of the old one goes with it, since they may show
// records that are gone now; it is destroyed once the main loop is idle, as
// the caller is usually one of its handlers. Nothing happens when `from` is in
// no MainApp that sits in a container.
void openFreshHome(Gtk::Widget& from, HomePage initialPage);

}  // namespace kivo
