#include "app/pages/business_detail.h"

#include <atkmm/object.h>
#include <gtkmm/stylecontext.h>

#include <utility>

#include "app/core/detail_texts.h"
#include "app/core/reply_text.h"
#include "app/ui/app_icons.h"
#include "app/ui/contact_actions.h"

namespace kivo {
GetListingsTitle::GetListingsTitle(const Business& business, bool loggedIn)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL) {
  get_style_context()->add_class("detail-text-row");
  title_.set_text(listingsTitle(listingsCount(business)));
  title_.set_xalign(0);
  title_.set_line_wrap(true);
  title_.get_style_context()->add_class("detail-section-title");
  pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  if (loggedIn) {
    add_ = Gtk::make_managed<runtime::IconButton>(icons::kAdd, "Add job listing");
    pack_end(*add_, Gtk::PACK_SHRINK);
  }
  show_all_children();
}

JobListItem::JobListItem(const JobListing& listing, bool loggedIn)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      row_(jobTypeIcon(listing.type.value_or(JobType::other)), listing.name,
           Glib::ustring(listing.description)) {
  // The description takes at most two lines.
  row_.secondLabel().set_lines(2);
  // GTK applies the line limit only to a label that ellipsizes, so the two-line cap depends on
  // this call as well.
  row_.secondLabel().set_ellipsize(Pango::ELLIPSIZE_END);
  pack_start(row_, Gtk::PACK_EXPAND_WIDGET);
  if (runtime::IconButton* edit = getEditIcon(loggedIn)) {
    // Every row has one: its name says which listing it edits.
    edit->get_accessible()->set_name("Edit " + listing.name);
    pack_end(*edit, Gtk::PACK_SHRINK);
  }
  show_all_children();
}

// Creates the button as well as returning it, so call it once per row: a second call while signed
// in would point edit_ at a new button that is not packed anywhere.
runtime::IconButton* JobListItem::getEditIcon(bool loggedIn) {
  if (loggedIn)
    edit_ = Gtk::make_managed<runtime::IconButton>(icons::kEdit, "Edit");
  return edit_;
}

JobList::JobList(const Business& business, bool loggedIn) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  if (!business.listings)
    return;
  for (const JobListing& listing : *business.listings) {
    auto* item = Gtk::make_managed<JobListItem>(listing, loggedIn);
    pack_start(*item, Gtk::PACK_SHRINK);
    item->show();
    // Keeps items_[i] matched to the i-th listing of the business; the click handlers of the
    // listings card rely on that.
    items_.push_back(item);
  }
}

// The base class copies the name before name_ takes it over by move. The callback given to
// actions_ calls business(), which dereferences loadBusiness_, so it must not run before the
// request is assigned in the constructor's body.
BusinessDetail::BusinessDetail(std::int64_t id, Glib::ustring name, DetailServices services)
    : runtime::Scaffold(name),
      services_(std::move(services)),
      id_(id),
      name_(std::move(name)),
      actions_(
          *this, services_.loggedIn,
          [this]() -> std::optional<DetailActions::Target> {
            if (const Business* loaded = business())
              return DetailActions::Target{.name = loaded->name.value_or("")};
            return std::nullopt;
          },
          [this, id] { return services_.api.deleteBusiness(id); }),
      requestState_({.errorWording = detailLoadErrorText, .errorStyleClass = "detail-error"},
                    [this] { _retry(); }) {
  actions_.signal_edit().connect([this] { edit_signal_.emit(*business()); });

  requestState_.loading().set_vexpand(true);
  requestState_.messagePanel().set_valign(Gtk::ALIGN_START);
  body_.show();

  loadBusiness_ = services_.api.fetchBusiness(id_);
  loadCompleted_ =
      loadBusiness_->signal_completed().connect(sigc::mem_fun(*this, &BusinessDetail::_onLoaded));
  // The body's administrator controls follow a sign-in or sign-out made
  // elsewhere too.
  loggedInChanged_ =
      services_.loggedIn.signal_changed().connect(sigc::mem_fun(*this, &BusinessDetail::_redraw));
  _redraw();
}

BusinessDetail::~BusinessDetail() {
  // Both connections are cut before the members are destroyed, so a late answer or a sign-in
  // change cannot call into a screen that is half gone.
  loadCompleted_.disconnect();
  loggedInChanged_.disconnect();
}

// Looks at loadBusiness_ and not at retrying_, so during a retry it still answers for the earlier,
// finished request.
const Business* BusinessDetail::business() const {
  return loadBusiness_->state() == RequestState::data ? loadBusiness_->result().data() : nullptr;
}

void BusinessDetail::_onLoaded() {
  loadCompleted_.disconnect();
  if (retrying_) {
    // The repeated request is the screen's request from now on; a later
    // message may be retried again.
    loadBusiness_ = std::exchange(retrying_, nullptr);
    requestState_.retryHandedOver();
  }
  _redraw();
}

// Leaves loadBusiness_ in place until the new request completes. A sign-in change in the meantime
// then redraws from the old outcome instead of from a request that is still running.
void BusinessDetail::_retry() {
  retrying_ = services_.api.fetchBusiness(id_);
  loadCompleted_ =
      retrying_->signal_completed().connect(sigc::mem_fun(*this, &BusinessDetail::_onLoaded));
}

void BusinessDetail::_redraw() {
  const Business* loaded = business();
  // A business without a name keeps the name the screen was opened with.
  set_title(loaded && loaded->name ? Glib::ustring(*loaded->name) : name_);
  actions_.refresh();
  if (Gtk::Widget* standIn = requestState_.standIn(*loadBusiness_)) {
    _show(*standIn);
    return;
  }
  detailBody(*loaded);
  _show(body_);
}

// Compares addresses, so redrawing body_ with new cards does not set it as the scaffold's body
// again; its contents have already been replaced in place.
void BusinessDetail::_show(Gtk::Widget& widget) {
  if (content_ == &widget)
    return;
  content_ = &widget;
  set_body(widget);
}

void BusinessDetail::_addListing() {
  addListing_.emit(*business());
}

// The index must come from rows drawn for the business that is loaded now, since it is used
// without a range check. The receiver gets references to the loaded data, not copies made here.
void BusinessDetail::_handOverListing(ListingSignal& signal, std::size_t index) {
  const Business& loaded = *business();
  signal.emit((*loaded.listings)[index], loaded);
}

void BusinessDetail::detailBody(const Business& business) {
  const bool loggedIn = services_.loggedIn.value();
  body_.clear();
  // These three may be left out of the new drawing, so they are nulled once the old cards are
  // cleared. The website, location and logo pointers are reassigned in every drawing and need no
  // reset here.
  listingsTitle_ = nullptr;
  jobList_ = nullptr;
  addOne_ = nullptr;
  body_.add_card(headCard(business));
  if (listingsCardFor(business, loggedIn) != ListingsCard::none)
    body_.add_card(listingsCard(business, loggedIn));
  body_.add_card(std::make_unique<ContactInformationCard>(business));

  locationRow_ = Gtk::make_managed<DetailRow>(icons::kPlace, business.locationName,
                                              Glib::ustring(business.locationAddress.value_or("")));
  locationRow_->get_accessible()->set_name("Show " + business.locationName + " on map");
  // The search text is computed now and captured by value, so a click does not have to reach back
  // to the business.
  locationRow_->signal_clicked().connect(
      [search = businessMapSearchText(business.locationName, business.locationAddress)] {
        openMapSearch(search);
      });
  body_.add_card(std::make_unique<DetailCard>(*locationRow_));

  if (business.notes && !business.notes->empty())
    body_.add_card(std::make_unique<DetailCard>(*Gtk::make_managed<DetailTextRow>(
        icons::kNotes, "Additional Notes", *business.notes, DetailTextRow::Look::section)));
}

std::unique_ptr<DetailCard> BusinessDetail::headCard(const Business& business) {
  // The screen expects a name and a description; a missing one shows as an
  // empty text.
  auto card = std::make_unique<DetailHeadCard>(
      logoAddress(services_.apiAddress, business.id),
      businessTypeIcon(business.type.value_or(BusinessType::other)), std::nullopt,
      business.name.value_or(""));
  // The logo belongs to the card on the heap, so this pointer stays good when ownership of the
  // card moves to the body.
  logo_ = &card->logo();
  card->addLine(makeDetailLabel(business.description.value_or(""), "detail-text"));
  // Assigned in both cases, so a redraw without a website does not keep the pointer to an earlier
  // row.
  websiteRow_ = business.website ? &card->addLinkRow("Website", *business.website) : nullptr;
  return card;
}

std::unique_ptr<DetailCard> BusinessDetail::listingsCard(const Business& business, bool loggedIn) {
  auto card = std::make_unique<DetailCard>();
  listingsTitle_ = Gtk::make_managed<GetListingsTitle>(business, loggedIn);
  if (runtime::IconButton* add = listingsTitle_->addButton())
    add->signal_clicked().connect(sigc::mem_fun(*this, &BusinessDetail::_addListing));
  card->addRow(*listingsTitle_);

  if (business.listings) {
    jobList_ = Gtk::make_managed<JobList>(business, loggedIn);
    for (std::size_t i = 0; i < jobList_->items().size(); ++i) {
      JobListItem& item = *jobList_->items()[i];
      // Captures the index by value rather than a reference to the loop's item; the listing is
      // fetched from the loaded business when clicked.
      item.row().signal_clicked().connect([this, i] { _handOverListing(openListing_, i); });
      if (runtime::IconButton* edit = item.editButton())
        edit->signal_clicked().connect([this, i] { _handOverListing(editListing_, i); });
    }
    card->addRow(*jobList_);
  } else {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->get_style_context()->add_class("detail-text-row");
    row->pack_start(makeDetailLabel(kNoListings, "detail-text"), Gtk::PACK_SHRINK);
    addOne_ = Gtk::make_managed<Gtk::Button>("add one?");
    addOne_->get_style_context()->add_class("text-button");
    addOne_->set_relief(Gtk::RELIEF_NONE);
    addOne_->signal_clicked().connect(sigc::mem_fun(*this, &BusinessDetail::_addListing));
    row->pack_start(*addOne_, Gtk::PACK_SHRINK);
    addOne_->show();
    card->addRow(*row);
  }
  return card;
}

}  // namespace kivo
