// The two detail screens in a real window against the loopback test server:
// the drawings by request state, the listings card's rules, what the rows
// launch, the administrator controls, Retry, the delete flow and leaving a
// screen whose request still runs.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/core/detail_texts.h"
#include "app/pages/business_detail.h"
#include "app/pages/listing_detail.h"
#include "app/ui/app_icons.h"
#include "app/ui/offer_colours.h"
#include "runtime/toolkit/navigator.h"
#include "runtime/toolkit/overlay_layer.h"
#include "tests/detail/detail_test_support.h"

namespace kivo::test {
namespace {

using namespace std::chrono_literals;
using Delivery = test::ScriptedReply::Delivery;
using runtime::test::click;
using runtime::test::press_key;
using runtime::test::pump;
using test::runUntil;

// Compares whole strings: a label that merely includes the wanted words does not count.
bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The last write the screen sent: a logo asked for from the same server may
// arrive after it.
const RecordedRequest& lastPost() {
  // Searches from the newest request backwards, so an earlier write of the same test is passed
  // over. Call it once the write has arrived and at least one request is recorded, since the
  // fallback takes the last element of the list.
  const auto& requests = detailServer().requests();
  const auto sent = std::find_if(requests.rbegin(), requests.rend(),
                                 [](const RecordedRequest& r) { return r.method == "POST"; });
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to return
  // a reference. With no POST recorded the test fails here, and the caller still gets the newest
  // request to compare.
  EXPECT_NE(sent, requests.rend());
  return sent == requests.rend() ? requests.back() : *sent;
}

// Drives the real screens through a navigator under an overlay layer, as the dialogs and messages
// appear in the layer and the screens in the navigator. A test sets the server's reply, opens a
// screen with one of the open helpers, then reads the screen, the server's requests or the
// recorded URIs.
class DetailScreenTest : public DetailWindowTest {
 protected:
  void SetUp() override {
    // The base comes first: it makes the session that the open helpers hand to the screens, and
    // resets the server's reply.
    DetailWindowTest::SetUp();
    layer_.add(navigator_);
    // The root stays below whatever a test opens. A detail screen therefore sits at depth 2, and a
    // depth of 1 shows that it was left.
    navigator_.push(std::make_unique<runtime::Scaffold>("Below"));
    show(layer_, 1280, 720);
  }

  BusinessDetail& openBusiness(std::int64_t id = 7, const Glib::ustring& name = "Cafe") {
    // The cast holds because the object pushed is the one made here. The navigator takes
    // ownership, so the returned reference is good only until the screen is popped.
    auto& detail = static_cast<BusinessDetail&>(
        navigator_.push(std::make_unique<BusinessDetail>(id, name, DetailServices::of(*session_))));
    pump();
    return detail;
  }
  // Opens the business the server sends and waits until it is drawn.
  BusinessDetail& openLoaded(const Json& business) {
    // The reply has to be in place before the screen opens, because opening is what starts the
    // request.
    serve(business);
    BusinessDetail& detail = openBusiness(business.value("id", 7));
    waitForLoad(detail);
    return detail;
  }
  static void waitForLoad(BusinessDetail& detail) {
    // Waits for any outcome, a failure as much as a success, so tests of the error drawings use it
    // too. The request is asked for anew on each turn and not kept in a variable, as Retry puts
    // another one in its place.
    EXPECT_TRUE(runUntil([&] { return detail.loadBusiness()->state() != RequestState::pending; }));
    pump();
  }
  // Both records are taken by value and moved into the screen, so a test may go on using its own
  // copies. There is no load to wait for.
  JobListingDetail& openListing(JobListing listing, Business business) {
    auto& detail =
        static_cast<JobListingDetail&>(navigator_.push(std::make_unique<JobListingDetail>(
            std::move(listing), std::move(business), DetailServices::of(*session_))));
    pump();
    return detail;
  }
  std::vector<std::string> texts() { return shownTexts(*navigator_.top()); }

  runtime::OverlayLayer layer_;
  runtime::Navigator navigator_;
};

TEST_F(DetailScreenTest, WhileLoadingThePassedNameShowsThenTheServersBusiness) {
  // Signed in, so that the hidden buttons checked below are due to the waiting and not to a
  // missing sign-in.
  session_->loggedIn.set(true);
  // Held until the waiting screen has been looked at.
  detailServer().setReply({.status = 200, .body = cafeLuna().dump(), .delivery = Delivery::held});
  // Taken before the screen opens and compared as a difference, because one server answers the
  // tests of the whole binary.
  const int before = requestsTo("/businessdata/business/");
  BusinessDetail& detail = openBusiness(7, "Cafe");

  // "Cafe" is the name passed in and "Cafe Luna" the one the server sends; the two differ so that
  // the title tells which of them is shown.
  EXPECT_EQ(detail.title(), "Cafe");
  EXPECT_NE(dynamic_cast<runtime::LoadingIndicator*>(detail.content()), nullptr);
  EXPECT_TRUE(detail.content()->get_mapped());
  EXPECT_FALSE(detail.editButton().get_visible()) << "no buttons while waiting";
  EXPECT_FALSE(detail.deleteButton().get_visible());

  ASSERT_TRUE(detailServer().releaseOnceHeld());
  waitForLoad(detail);
  EXPECT_EQ(requestsTo("/businessdata/business/7"), before + 1);
  EXPECT_EQ(detail.title(), "Cafe Luna");
  // The same content slot held the loading indicator before; the reply replaces it with the body.
  EXPECT_EQ(detail.content(), &detail.body());
  const auto shown = texts();
  for (const char* text : {"Cafe Luna", "Coffee and cake", "Website", "cafeluna.example/menu",
                           "Available Postitions (2)", "Welder", "Joins steel frames", "Barista",
                           "Ada Park", "(555) 555-0101", "ada@cafeluna.example", "1 Main St",
                           "Additional Notes", "Closed on Mondays"})
    EXPECT_TRUE(contains(shown, text)) << text;
  // With two listings there must be rows and not the text for a missing list.
  EXPECT_FALSE(contains(shown, kivo::BusinessDetail::kNoListings));
  // The listings keep the server's order.
  ASSERT_NE(detail.jobList(), nullptr);
  // Stops the test on a wrong count, as the next lines index into the items.
  ASSERT_EQ(detail.jobList()->items().size(), 2u);
  EXPECT_EQ(detail.jobList()->items()[0]->row().titleLabel().get_text(), "Welder");
  EXPECT_EQ(detail.jobList()->items()[0]->row().icon().codepoint(),
            jobTypeIcon(JobType::manufacturing));
}

// Tells a missing list from an empty one. A missing list gives no card when signed out, and a card
// with the no-listings row and its add button when signed in. An empty list gives a bare card
// titled with 0 either way.
TEST_F(DetailScreenTest, TheListingsCardFollowsTheListAndTheSignIn) {
  struct Case {
    const char* name;
    Json listings;  // null: the member is absent
    bool loggedIn;
    bool card;
    std::size_t rows;
    bool noListingsRow;
  };
  const std::vector<Case> cases{
      {"absent, signed out", nullptr, false, false, 0, false},
      {"absent, signed in", nullptr, true, true, 0, true},
      {"empty, signed out", Json::array(), false, true, 0, false},
      {"empty, signed in", Json::array(), true, true, 0, false},
      {"one, signed out", Json::array({welderListing()}), false, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session_->loggedIn.set(c.loggedIn);
    Json business = cafeLuna();
    // The sample business brings listings of its own. They are removed first and put back only for
    // a case that has some, so a null case leaves the member out instead of sending a JSON null.
    business.erase("listings");
    if (!c.listings.is_null())
      business["listings"] = c.listings;
    BusinessDetail& detail = openLoaded(business);
    const auto shown = texts();

    // Fatal on a mismatch, because the lines below follow the title pointer when a card is
    // expected.
    ASSERT_EQ(detail.listingsTitle() != nullptr, c.card);
    if (c.card) {
      // The number in the title is the number of rows: one listing gives 1, a missing or empty
      // list gives 0.
      EXPECT_EQ(detail.listingsTitle()->title().get_text(), listingsTitle(c.rows));
      EXPECT_EQ(detail.listingsTitle()->addButton() != nullptr, c.loggedIn);
    }
    EXPECT_EQ(detail.jobList() ? detail.jobList()->items().size() : 0u, c.rows);
    EXPECT_EQ(contains(shown, kivo::BusinessDetail::kNoListings), c.noListingsRow);
    EXPECT_EQ(detail.addOneButton() != nullptr, c.noListingsRow);
    // Leaves the screen so that the next case opens over the root again; detail must not be used
    // after this.
    navigator_.pop();
  }
}

TEST_F(DetailScreenTest, AbsentAndEmptyFieldsShowEmptyTextsAndTheOtherIcon) {
  Json business = cafeLuna();
  // Two kinds of missing value are mixed on purpose: these members are absent from the reply,
  // while the website and the notes are present but empty.
  for (const char* member : {"name", "description", "contactName", "locationAddress", "type"})
    business.erase(member);
  business["website"] = "";
  business["notes"] = "";
  BusinessDetail& detail = openLoaded(business);

  EXPECT_EQ(detail.title(), "Cafe") << "the passed name stays without a loaded one";
  // A missing member must not reach the screen printed as the word null, alone or inside a longer
  // text.
  for (const std::string& text : texts())
    EXPECT_EQ(text.find("null"), std::string::npos) << text;
  ASSERT_NE(detail.websiteRow(), nullptr) << "an empty website still has its row";
  EXPECT_EQ(detail.websiteRow()->secondLabel().get_text(), "");
  // Empty notes drop their title, whereas the empty website above keeps its row.
  EXPECT_FALSE(contains(texts(), "Additional Notes"));
  ASSERT_NE(detail.locationRow(), nullptr);
  EXPECT_EQ(detail.locationRow()->secondLabel().get_text(), "");
  // The test server sends no image: the logo falls back to the icon of `other`.
  ASSERT_NE(detail.logo(), nullptr);
  // The fallback icon is looked at only after the image request has failed; until then the logo
  // may still be waiting.
  EXPECT_TRUE(runUntil(
      [&] { return detail.logo()->image().state() == runtime::NetworkImage::State::failed; }));
  EXPECT_EQ(detail.logo()->fallbackIcon().codepoint(), businessTypeIcon(BusinessType::other));
  EXPECT_TRUE(detail.logo()->fallbackIcon().get_mapped());
}

TEST_F(DetailScreenTest, RowsLaunchWhatIsStored) {
  Json business = cafeLuna();
  business["website"] = "http://www.cafeluna.example/a b";
  BusinessDetail& detail = openLoaded(business);
  EXPECT_EQ(detail.websiteRow()->secondLabel().get_text(), "cafeluna.example/a b");

  // The contact rows are found by the names a screen reader gives them: what
  // pressing them does, with the value they show.
  click(*detail.websiteRow());
  click(*findButton(detail, "Show Cafe Luna on map"));
  click(*findButton(detail, "Send e-mail to ada@cafeluna.example"));
  // Compares the whole list, so the order of the presses counts and an extra launch fails too. The
  // map query is the name and the address joined by a space: "Cafe Luna" and "1 Main St" become
  // Cafe%20Luna%201%20Main%20St.
  EXPECT_EQ(launcher_->uris,
            (std::vector<std::string>{
                "http://www.cafeluna.example/a%20b",
                "https://www.google.com/maps/search/?api=1&query=Cafe%20Luna%201%20Main%20St",
                "mailto:ada@cafeluna.example"}));

  // The phone row launches nothing by itself but opens a dialog named after the contact.
  click(*findButton(detail, "Call or text (555) 555-0101"));
  ASSERT_NE(layer_.top_dialog(), nullptr);
  EXPECT_EQ(layer_.top_dialog()->title(), "Contact Ada Park");
}

TEST_F(DetailScreenTest, AdministratorControlsFollowTheSignIn) {
  BusinessDetail& detail = openLoaded(cafeLuna());
  // Gives edit, delete and add, then one flag for each row: 3 + 2 = 5 with the sample's two
  // listings. Edit and delete exist at all times and are hidden when signed out, while the add and
  // row buttons are null then. Everything is fetched afresh on each call because the sign-in
  // changes which buttons exist.
  auto controls = [&] {
    std::vector<bool> shown{detail.editButton().get_visible(), detail.deleteButton().get_visible(),
                            detail.listingsTitle()->addButton() != nullptr};
    for (JobListItem* item : detail.jobList()->items())
      shown.push_back(item->editButton() != nullptr);
    return shown;
  };
  EXPECT_EQ(controls(), std::vector<bool>(5, false));

  // The screen is already open and loaded here, so the controls must follow the change without a
  // new request or a reopening.
  session_->loggedIn.set(true);
  pump();
  EXPECT_EQ(controls(), std::vector<bool>(5, true));
  // Icon-only controls carry their names, a row's edit the name of what it
  // edits; edit comes before delete.
  for (auto [button, name] : std::vector<std::pair<Gtk::Widget*, const char*>>{
           {&detail.editButton(), "Edit"},
           {&detail.deleteButton(), "Delete"},
           {detail.listingsTitle()->addButton(), "Add job listing"},
           {detail.jobList()->items()[0]->editButton(), "Edit Welder"},
           {detail.jobList()->items()[1]->editButton(), "Edit Barista"},
           {&detail.back_button(), "Back"}}) {
    EXPECT_EQ(button->get_accessible()->get_name(), name);
    EXPECT_TRUE(button->get_can_focus()) << name;
  }
  // Compared in window coordinates, so the result does not depend on which container holds each
  // button.
  EXPECT_LT(runtime::test::window_rect(detail.editButton()).get_x(),
            runtime::test::window_rect(detail.deleteButton()).get_x());

  session_->loggedIn.set(false);
  pump();
  EXPECT_EQ(controls(), std::vector<bool>(5, false));
}

TEST_F(DetailScreenTest, ARowsEditButtonOpensTheFormAndNotTheListing) {
  session_->loggedIn.set(true);
  BusinessDetail& detail = openLoaded(cafeLuna());
  std::vector<std::string> opened;
  std::vector<std::string> edited;
  std::vector<std::string> added;
  detail.signal_open_listing().connect(
      [&](const JobListing& listing, const Business&) { opened.push_back(listing.name); });
  // Records both arguments, so a form opened with the right listing but the wrong business would
  // show up.
  detail.signal_edit_listing().connect([&](const JobListing& listing, const Business& business) {
    edited.push_back(listing.name + " of " + business.name.value_or(""));
  });
  detail.signal_add_listing().connect(
      [&](const Business& business) { added.push_back(business.name.value_or("")); });
  std::vector<std::string> editedBusinesses;
  detail.signal_edit().connect(
      [&](const Business& business) { editedBusinesses.push_back(business.name.value_or("")); });

  JobListItem& barista = *detail.jobList()->items()[1];
  // The edit button belongs to the row's item, so its press must not also count as a press on the
  // row: opened stays empty. The press on the row below checks the other direction.
  click(*barista.editButton());
  EXPECT_EQ(edited, std::vector<std::string>{"Barista of Cafe Luna"});
  EXPECT_TRUE(opened.empty());

  click(barista.row());
  EXPECT_EQ(opened, std::vector<std::string>{"Barista"});
  EXPECT_EQ(edited.size(), 1u);

  click(*detail.listingsTitle()->addButton());
  click(detail.editButton());
  EXPECT_EQ(added, std::vector<std::string>{"Cafe Luna"});
  EXPECT_EQ(editedBusinesses, std::vector<std::string>{"Cafe Luna"});
  EXPECT_EQ(navigator_.top(), &detail) << "the screen opens nothing itself";
}

TEST_F(DetailScreenTest, AddOneOpensTheFormForANewListing) {
  session_->loggedIn.set(true);
  Json business = cafeLuna();
  business.erase("listings");
  BusinessDetail& detail = openLoaded(business);
  int added = 0;
  // The comparison adds 1 only for business 7, so a signal that never comes and one with another
  // business both leave the count at 0.
  detail.signal_add_listing().connect([&](const Business& b) { added += b.id == 7; });
  clickPlaced(*detail.addOneButton());
  EXPECT_EQ(added, 1);
}

TEST_F(DetailScreenTest, RetryIsGuardedWhileItRunsAndReleasedOnceItCompleted) {
  detailServer().setReply({.status = 503, .body = "busy"});
  BusinessDetail& detail = openBusiness();
  waitForLoad(detail);
  ASSERT_EQ(detail.content(), &detail.messagePanel());
  EXPECT_EQ(detail.messagePanel().message(), "Error 503! Please try again later!");
  EXPECT_EQ(detail.title(), "Cafe");
  // The baseline includes the failed first load. The double press may raise it by one, and the
  // later successful retry by one more, which gives first + 2 at the end.
  const int first = requestsTo("/businessdata/business/7");

  // Held until both presses are made: the second one while the first one's request runs.
  detailServer().setReply({.status = 503, .body = "busy", .delivery = Delivery::held});
  // Kept only to be compared, never followed: a different pointer later means that the repeated
  // request has taken the failed one's place.
  const auto* failed = detail.loadBusiness().get();
  click(detail.messagePanel().retry_button());
  click(detail.messagePanel().retry_button());
  // No loading indicator comes back during a retry, which is also why the second press still finds
  // its button.
  EXPECT_EQ(detail.content(), &detail.messagePanel()) << "the panel stays while it runs";
  ASSERT_TRUE(detailServer().releaseOnceHeld());
  // The guard is released only once the screen has taken the repeated request's
  // reply, which comes some main-loop turns after the server sent it.
  EXPECT_TRUE(runUntil([&] { return detail.loadBusiness().get() != failed; }));
  pump();
  EXPECT_EQ(requestsTo("/businessdata/business/7"), first + 1) << "a second press started nothing";
  EXPECT_EQ(detail.content(), &detail.messagePanel());

  // Released: a later message can be retried, and a success shows the business.
  serve(cafeLuna());
  click(detail.messagePanel().retry_button());
  // Waits for the body itself, as this retry ends in another drawing and not in another message.
  EXPECT_TRUE(runUntil([&] { return detail.content() == &detail.body(); }));
  EXPECT_EQ(requestsTo("/businessdata/business/7"), first + 2);
  EXPECT_EQ(detail.title(), "Cafe Luna");
}

TEST_F(DetailScreenTest, AnErrorShowsItsTextWithoutRetry) {
  // The status is a success and the body is valid JSON, but an array where an object is needed.
  // The failure thus comes from reading the reply and takes the error text, not the message panel
  // of a 503.
  detailServer().setReply({.status = 200, .body = "[1, 2]"});
  BusinessDetail& detail = openBusiness();
  waitForLoad(detail);
  EXPECT_EQ(detail.content(), &detail.errorText());
  // The prefix is 8 characters long: the line break, the six of "Error:" and a space. The next
  // check wants more than 8, so that some reason follows it.
  EXPECT_EQ(detail.errorText().get_text().substr(0, 8), "\nError: ");
  EXPECT_GT(detail.errorText().get_text().size(), 8u);
  EXPECT_EQ(findButton(detail, "Retry"), nullptr);
  EXPECT_EQ(detail.title(), "Cafe");
}

TEST_F(DetailScreenTest, AScreenLeftWhileItsRequestRunsIsGoneBeforeTheReply) {
  // The delay leaves time to open and leave the screen before the reply is sent.
  serve(cafeLuna(), 300ms);
  const int late = detailServer().lateRepliesSent();
  FinalizeCounter finalized;
  finalized.watch(openBusiness());
  navigator_.pop();
  pump();
  // Checked before the reply is sent: a request still running must not keep its screen alive.
  EXPECT_EQ(finalized.count(), 1);
  // The reply reaches a request nobody listens to any more.
  EXPECT_TRUE(runUntil([&] { return detailServer().lateRepliesSent() == late + 1; }));
  // The server counts a reply when it sends it. The loop runs on a little so that the reply also
  // arrives on this side while the test can still notice trouble.
  test::runFor(50ms);
  pump();
}

TEST_F(DetailScreenTest, OpeningAndLeaving200TimesLeavesNoScreenBehind) {
  FinalizeCounter finalized;
  const int before = requestsTo("/businessdata/business/7");
  for (int round = 0; round < 200; ++round) {
    // Every other screen is left before its business arrives.
    const bool waits = round % 2 == 0;
    // Even rounds get their reply at once and wait for it; odd rounds are left while a 5 ms delay
    // runs. That makes 100 screens of each kind.
    serve(cafeLuna(), waits ? 0ms : 5ms);
    // Pushed directly and not through openBusiness, whose pump would give the odd rounds time to
    // run before they are left.
    auto& detail = static_cast<BusinessDetail&>(navigator_.push(
        std::make_unique<BusinessDetail>(7, "Cafe", DetailServices::of(*session_))));
    finalized.watch(detail);
    if (waits) {
      EXPECT_TRUE(
          runUntil([&] { return detail.loadBusiness()->state() != RequestState::pending; }));
    }
    navigator_.pop();
  }
  pump();
  EXPECT_EQ(finalized.count(), 200);
  // The replies reach requests nobody listens to any more.
  EXPECT_TRUE(runUntil([&] { return requestsTo("/businessdata/business/7") == before + 200; }));
  test::runFor(100ms);
  pump();
}

TEST_F(DetailScreenTest, TheDeleteDialogAsksOnceAtATimeAndAMessageKeepsItOpen) {
  session_->loggedIn.set(true);
  BusinessDetail& detail = openLoaded(cafeLuna());
  int deleted = 0;
  detail.signal_deleted().connect([&] { ++deleted; });

  click(detail.deleteButton());
  // Kept to check later that the very same dialog is still on top after the refused request.
  runtime::Dialog* dialog = layer_.top_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->title(), "Are You Sure?");
  EXPECT_TRUE(contains(shownTexts(*dialog), "This will permanently delete Cafe Luna."));
  Gtk::Button* yes = findButton(*dialog, "Yes");
  ASSERT_NE(yes, nullptr);
  ASSERT_NE(findButton(*dialog, "Cancel"), nullptr);
  // Positions mean something only after the dialog has been laid out; before that the order of the
  // two buttons could not be compared.
  waitUntilPlaced(*findButton(*dialog, "Cancel"));
  EXPECT_LT(runtime::test::window_rect(*findButton(*dialog, "Cancel")).get_x(),
            runtime::test::window_rect(*yes).get_x());

  const int before = requestsTo("/deletebusiness");
  // Held until both presses are made: the second one while the first one's request runs.
  detailServer().setReply({.status = 403, .body = "Not signed in", .delivery = Delivery::held});
  // The first press waits for the button's place; the second follows directly, so that it falls
  // while the held request runs.
  clickPlaced(*yes);
  click(*yes);
  ASSERT_TRUE(detailServer().releaseOnceHeld());
  EXPECT_TRUE(runUntil([&] { return layer_.current_message() != nullptr; }));
  EXPECT_EQ(layer_.current_message()->text(), "Not signed in");
  EXPECT_EQ(requestsTo("/deletebusiness"), before + 1)
      << "a second Yes while one runs starts nothing";
  const RecordedRequest& sent = lastPost();
  // The exact text is compared: the id alone, as a number and without spaces.
  EXPECT_EQ(sent.body, R"({"id":7})");
  // The header carries the token set by the fixture as it is, with no scheme word before it.
  EXPECT_EQ(sent.headers.at("authorization"), "test-token");
  EXPECT_EQ(layer_.top_dialog(), dialog) << "the dialog stays for Cancel or another Yes";
  EXPECT_EQ(deleted, 0);

  // Another Yes once the first has completed is a new request; success is reported.
  detailServer().setReply({.status = 200, .body = ""});
  // The refused request has released the guard, so this press does send. Of three presses two
  // reached the server, hence before + 2.
  click(*yes);
  EXPECT_TRUE(runUntil([&] { return deleted == 1; }));
  EXPECT_EQ(requestsTo("/deletebusiness"), before + 2);
}

TEST_F(DetailScreenTest, CancelClosesTheDialogWithoutARequest) {
  session_->loggedIn.set(true);
  BusinessDetail& detail = openLoaded(cafeLuna());
  const int before = requestsTo("/deletebusiness");
  click(detail.deleteButton());
  ASSERT_NE(layer_.top_dialog(), nullptr);
  clickPlaced(*findButton(*layer_.top_dialog(), "Cancel"));
  EXPECT_EQ(layer_.top_dialog(), nullptr);
  EXPECT_EQ(requestsTo("/deletebusiness"), before);
  // The screen's delete flow must let go of the closed dialog too, or it would keep a pointer to a
  // widget that has gone.
  EXPECT_EQ(detail.deleteConfirmation().dialog(), nullptr);
}

TEST_F(DetailScreenTest, TheKeyboardReachesAndOpensEveryRowAndGoesBack) {
  session_->loggedIn.set(true);
  BusinessDetail& detail = openLoaded(cafeLuna());
  std::vector<Gtk::Widget*> reached;
  // A known start: the loop notes the focus before each Tab, so this button is the first entry.
  detail.back_button().grab_focus();
  // More steps than there are controls to find. Extra stops do no harm, because the check below
  // asks only whether a control was met, not when.
  for (int i = 0; i < 20; ++i) {
    reached.push_back(window_->get_focus());
    press_key(*window_, GDK_KEY_Tab);
  }
  for (Gtk::Widget* control : std::vector<Gtk::Widget*>{
           &detail.editButton(), &detail.deleteButton(), detail.websiteRow(),
           detail.listingsTitle()->addButton(), &detail.jobList()->items()[0]->row(),
           detail.jobList()->items()[0]->editButton(), detail.locationRow()})
    EXPECT_NE(std::find(reached.begin(), reached.end(), control), reached.end())
        << control->get_accessible()->get_name();

  detail.websiteRow()->grab_focus();
  press_key(*window_, GDK_KEY_Return);
  EXPECT_EQ(launcher_->uris, std::vector<std::string>{"https://www.cafeluna.example/menu"});

  // Escape takes the screen off, leaving the root at depth 1. The business is then opened again to
  // try Alt+Left the same way.
  press_key(*window_, GDK_KEY_Escape);
  EXPECT_EQ(navigator_.depth(), 1u);
  openLoaded(cafeLuna());
  press_key(*window_, GDK_KEY_Left, GDK_MOD1_MASK);
  EXPECT_EQ(navigator_.depth(), 1u);
}

// Tab from nowhere, as on a screen just opened, goes along the top bar from
// its start (back, then the actions) and then into the body: the back control
// is not left for last.
TEST_F(DetailScreenTest, TabStartsAtBackThenTheActionsThenTheBody) {
  session_->loggedIn.set(true);
  const Business business = Business::fromJson(cafeLuna());
  // Clears the focus, then notes where each of four Tabs lands. Without the clearing, a new screen
  // that already has its focus on back would report the edit button as its first stop.
  auto firstStops = [&] {
    window_->unset_focus();
    std::vector<Gtk::Widget*> met;
    for (int i = 0; i < 4; ++i) {
      press_key(*window_, GDK_KEY_Tab);
      met.push_back(window_->get_focus());
    }
    return met;
  };
  BusinessDetail& businessDetail = openLoaded(cafeLuna());
  EXPECT_EQ(firstStops(), (std::vector<Gtk::Widget*>{
                              &businessDetail.back_button(), &businessDetail.editButton(),
                              &businessDetail.deleteButton(), businessDetail.websiteRow()}));
  JobListingDetail& listingDetail = openListing((*business.listings)[0], business);
  EXPECT_EQ(window_->get_focus(), &listingDetail.back_button()) << "where a new screen starts";
  EXPECT_EQ(firstStops(), (std::vector<Gtk::Widget*>{
                              &listingDetail.back_button(), &listingDetail.editButton(),
                              &listingDetail.deleteButton(), listingDetail.businessName()}));
}

// The job listing screen: its records as they came, no request of its own.
TEST_F(DetailScreenTest, AListingShowsItsOfferMarkTitleAndCards) {
  session_->loggedIn.set(false);
  // Parsed from the same JSON the server would send, but handed to the screen directly.
  const Business business = Business::fromJson(cafeLuna());
  JobListing welder = (*business.listings)[0];
  JobListingDetail& detail = openListing(welder, business);

  EXPECT_EQ(detail.title(), "Welder");
  EXPECT_EQ(detail.heading()->get_text(), "Welder (Apprenticeship)");
  EXPECT_EQ(detail.businessName()->get_label(), "Cafe Luna");
  const auto shown = texts();
  for (const char* text : {"Joins steel frames", "More Information", "cafeluna.example/jobs/welder",
                           "Wage Information", "$18 an hour", "Ada Park"})
    EXPECT_TRUE(contains(shown, text)) << text;
  EXPECT_FALSE(detail.editButton().get_visible());
  EXPECT_FALSE(detail.deleteButton().get_visible());

  // The mark: 24 high, its right edge 12 past the logo's, its top 3 above it,
  // in the apprenticeship colour.
  DetailLogo& logo = *detail.logo();
  const Gdk::Rectangle mark = logo.offerMarkArea();
  int logoX = 0;
  int logoY = 0;
  // Gives the image's corner in the logo widget's coordinates, the ones the mark's area is in, so
  // that the two can be compared.
  logo.image().translate_coordinates(logo, 0, 0, logoX, logoY);
  EXPECT_EQ(mark.get_height(), 24);
  EXPECT_EQ(mark.get_x() + mark.get_width(), logoX + DetailLogo::kSize + 12);
  EXPECT_EQ(mark.get_y(), logoY - 3);
  // The mark starts 3 above the image, so the image has to sit at least 3 below the widget's top.
  EXPECT_GE(mark.get_y(), 0) << "the mark lies inside the widget";
  int x = 0;
  int y = 0;
  // Picks a point inside the mark, 3 from its left edge and 24 / 2 = 12 down, and turns it into
  // window coordinates for reading the pixel.
  logo.translate_coordinates(*window_, mark.get_x() + 3, mark.get_y() + mark.get_height() / 2, x,
                             y);
  // Reads what was really drawn in the window. The call gives null on failure and otherwise a
  // reference owned by the caller, which is released below.
  GdkPixbuf* pixel = gdk_pixbuf_get_from_window(window_->get_window()->gobj(), x, y, 1, 1);
  ASSERT_NE(pixel, nullptr);
  const Rgb colour = getColorFromOfferType(OfferType::apprenticeship);
  const guchar* rgb = gdk_pixbuf_get_pixels(pixel);
  // Each channel may be off by 8 of 255: a wanted 100 accepts 92 to 108.
  EXPECT_NEAR(rgb[0], colour.red, 8);
  EXPECT_NEAR(rgb[1], colour.green, 8);
  EXPECT_NEAR(rgb[2], colour.blue, 8);
  g_object_unref(pixel);

  // The stand-in for the business's logo is the listing's job type.
  EXPECT_TRUE(
      runUntil([&] { return logo.image().state() == runtime::NetworkImage::State::failed; }));
  EXPECT_EQ(logo.fallbackIcon().codepoint(), jobTypeIcon(JobType::manufacturing));
  // The image belongs to the business, id 7, although the icon standing in for it comes from the
  // listing.
  EXPECT_EQ(logo.image().address(), session_->apiAddress + "/logos/7");

  click(*detail.linkRow());
  EXPECT_EQ(launcher_->uris, std::vector<std::string>{"https://www.cafeluna.example/jobs/welder"});
}

TEST_F(DetailScreenTest, AListingWithoutLinkOrWageShowsNeither) {
  const Business business = Business::fromJson(cafeLuna());
  JobListing listing = (*business.listings)[1];
  // An empty link or wage counts as none and drops its part of the screen, unlike the empty
  // website of a business, which keeps its row.
  listing.link = "";
  listing.wage = "";
  JobListingDetail& detail = openListing(listing, business);
  EXPECT_EQ(detail.linkRow(), nullptr);
  EXPECT_EQ(detail.wageCard(), nullptr);
  EXPECT_FALSE(contains(texts(), "More Information"));
  EXPECT_FALSE(contains(texts(), "Wage Information"));
  EXPECT_EQ(detail.heading()->get_text(), "Barista (Job)");
}

// A listing that was never stored can be edited but has nothing to delete.
TEST_F(DetailScreenTest, AListingsTopBarControlsFollowTheSignInAndWhetherItWasStored) {
  struct Case {
    const char* name;
    bool loggedIn;
    bool stored;
    bool edit;
    bool remove;
  };
  const std::vector<Case> cases{
      {"stored, signed out", false, true, false, false},
      {"stored, signed in", true, true, true, true},
      {"never stored, signed out", false, false, false, false},
      {"never stored, signed in", true, false, true, false},
  };
  const Business business = Business::fromJson(cafeLuna());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session_->loggedIn.set(c.loggedIn);
    JobListing listing = (*business.listings)[0];
    // Taking the id away is what makes the listing one that was never stored; its other fields
    // stay the same.
    if (!c.stored)
      listing.id.reset();
    JobListingDetail& detail = openListing(listing, business);
    EXPECT_EQ(detail.editButton().get_visible(), c.edit);
    EXPECT_EQ(detail.deleteButton().get_visible(), c.remove);
    navigator_.pop();
  }
}

TEST_F(DetailScreenTest, AListingsBusinessNameAndControlsHandOver) {
  const Business business = Business::fromJson(cafeLuna());
  JobListingDetail& detail = openListing((*business.listings)[0], business);
  std::vector<std::string> opened;
  detail.signal_open_business().connect([&](std::int64_t id, const Glib::ustring& name) {
    opened.push_back(std::to_string(id) + " " + name);
  });
  int edits = 0;
  detail.signal_edit().connect([&](const JobListing& listing, const Business& b) {
    // Adds 1 only when both ids are right: listing 31 and business 7.
    edits += listing.id == 31 && b.id == 7;
  });
  int deleted = 0;
  detail.signal_deleted().connect([&] { ++deleted; });

  // Pressed before signing in: opening the business needs no administrator.
  click(*detail.businessName());
  EXPECT_EQ(opened, std::vector<std::string>{"7 Cafe Luna"});

  session_->loggedIn.set(true);
  pump();
  // The button was hidden until the sign-in, so the press needs it on screen first.
  ASSERT_TRUE(detail.editButton().get_mapped());
  click(detail.editButton());
  EXPECT_EQ(edits, 1);

  click(detail.deleteButton());
  ASSERT_NE(layer_.top_dialog(), nullptr);
  EXPECT_TRUE(contains(shownTexts(*layer_.top_dialog()), "This will permanently delete Welder."));
  detailServer().setReply({.status = 200, .body = ""});
  clickPlaced(*findButton(*layer_.top_dialog(), "Yes"));
  EXPECT_TRUE(runUntil([&] { return deleted == 1; }));
  // The target includes the base path. The business screen's delete goes to another address, so
  // this also tells the two flows apart.
  EXPECT_EQ(lastPost().target, "/kivo-api/deletelisting");
  EXPECT_EQ(lastPost().body, R"({"id":31})");

  // The screen only reports the deletion and stays open, so its controls still follow the sign-in
  // afterwards.
  session_->loggedIn.set(false);
  pump();
  EXPECT_FALSE(detail.editButton().get_visible());
}

}  // namespace
}  // namespace kivo::test
