#include "app/pages/business_detail.h"

#include <atkmm/object.h>
#include <gtkmm/stylecontext.h>

#include <utility>

#include "app/core/detail_texts.h"
#include "app/core/global_vars.h"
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
  row_.secondLabel().set_ellipsize(Pango::ELLIPSIZE_END);
  pack_start(row_, Gtk::PACK_EXPAND_WIDGET);
  if (runtime::IconButton* edit = getEditIcon(loggedIn)) {
    // Every row has one: its name says which listing it edits.
    edit->get_accessible()->set_name("Edit " + listing.name);
    pack_end(*edit, Gtk::PACK_SHRINK);
  }
  show_all_children();
}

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
    items_.push_back(item);
  }
}

BusinessDetail::BusinessDetail(std::int64_t id, Glib::ustring name)
    : runtime::Scaffold(name),
      id_(id),
      name_(std::move(name)),
      edit_(icons::kEdit, "Edit"),
      delete_(icons::kDelete, "Delete"),
      requestState_({.errorWording = detailLoadErrorText, .errorStyleClass = "detail-error"},
                    [this] { _retry(); }),
      deleteConfirmation_(*this, [id] { return sessionApi().deleteBusiness(id); }) {
  add_action(edit_);
  add_action(delete_);
  edit_.signal_clicked().connect([this] {
    if (const Business* loaded = business())
      edit_signal_.emit(*loaded);
  });
  delete_.signal_clicked().connect([this] {
    if (const Business* loaded = business())
      deleteConfirmation_.open(loaded->name.value_or(""));
  });

  requestState_.loading().set_vexpand(true);
  requestState_.messagePanel().set_valign(Gtk::ALIGN_START);
  body_.show();

  loadBusiness_ = sessionApi().fetchBusiness(id_);
  loadCompleted_ =
      loadBusiness_->signal_completed().connect(sigc::mem_fun(*this, &BusinessDetail::_onLoaded));
  // Every administrator control follows a sign-in or sign-out made elsewhere.
  loggedInChanged_ = globalVars().loggedIn.signal_changed().connect(
      sigc::mem_fun(*this, &BusinessDetail::_redraw));
  _redraw();
}

BusinessDetail::~BusinessDetail() {
  loadCompleted_.disconnect();
  loggedInChanged_.disconnect();
}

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

void BusinessDetail::_retry() {
  retrying_ = sessionApi().fetchBusiness(id_);
  loadCompleted_ =
      retrying_->signal_completed().connect(sigc::mem_fun(*this, &BusinessDetail::_onLoaded));
}

void BusinessDetail::_redraw() {
  const Business* loaded = business();
  // A business without a name keeps the name the screen was opened with.
  set_title(loaded && loaded->name ? Glib::ustring(*loaded->name) : name_);
  getActions(loaded);
  if (Gtk::Widget* standIn = requestState_.standIn(*loadBusiness_)) {
    _show(*standIn);
    return;
  }
  detailBody(*loaded);
  _show(body_);
}

void BusinessDetail::getActions(const Business* business) {
  const bool shown = business != nullptr && globalVars().loggedIn.value();
  edit_.set_visible(shown);
  delete_.set_visible(shown);
}

void BusinessDetail::_show(Gtk::Widget& widget) {
  if (content_ == &widget)
    return;
  content_ = &widget;
  set_body(widget);
}

void BusinessDetail::detailBody(const Business& business) {
  const bool loggedIn = globalVars().loggedIn.value();
  body_.clear();
  listingsTitle_ = nullptr;
  jobList_ = nullptr;
  addOne_ = nullptr;
  body_.add_card(headCard(business));
  if (listingsCardFor(business, loggedIn) != ListingsCard::none)
    body_.add_card(listingsCard(business, loggedIn));
  body_.add_card(std::make_unique<ContactInformationCard>(business));

  auto location = std::make_unique<DetailCard>();
  locationRow_ = Gtk::make_managed<DetailRow>(icons::kPlace, business.locationName,
                                              Glib::ustring(business.locationAddress.value_or("")));
  locationRow_->get_accessible()->set_name("Show " + business.locationName + " on map");
  locationRow_->signal_clicked().connect(
      [search = businessMapSearchText(business.locationName, business.locationAddress)] {
        openMapSearch(search);
      });
  location->pack_start(*locationRow_, Gtk::PACK_SHRINK);
  locationRow_->show();
  body_.add_card(std::move(location));

  if (business.notes && !business.notes->empty()) {
    auto notes = std::make_unique<DetailCard>();
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
    row->get_style_context()->add_class("detail-text-row");
    auto* icon = Gtk::make_managed<runtime::Icon>(icons::kNotes);
    icon->set_valign(Gtk::ALIGN_START);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    texts->pack_start(makeDetailLabel("Additional Notes", "detail-section-title"),
                      Gtk::PACK_SHRINK);
    texts->pack_start(makeDetailLabel(*business.notes, "detail-text"), Gtk::PACK_SHRINK);
    row->pack_start(*icon, Gtk::PACK_SHRINK);
    row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    notes->pack_start(*row, Gtk::PACK_SHRINK);
    row->show_all();
    body_.add_card(std::move(notes));
  }
}

std::unique_ptr<DetailCard> BusinessDetail::headCard(const Business& business) {
  auto card = std::make_unique<DetailCard>();
  auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  heading->get_style_context()->add_class("detail-text-row");
  logo_ = Gtk::make_managed<DetailLogo>(
      business.id, businessTypeIcon(business.type.value_or(BusinessType::other)));
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  // The screen expects a name and a description; a missing one shows as an
  // empty text.
  texts->pack_start(makeDetailLabel(business.name.value_or(""), "detail-heading"),
                    Gtk::PACK_SHRINK);
  texts->pack_start(makeDetailLabel(business.description.value_or(""), "detail-text"),
                    Gtk::PACK_SHRINK);
  heading->pack_start(*logo_, Gtk::PACK_SHRINK);
  heading->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  card->pack_start(*heading, Gtk::PACK_SHRINK);
  heading->show_all();

  websiteRow_ = nullptr;
  if (business.website) {
    websiteRow_ =
        Gtk::make_managed<DetailRow>(icons::kLink, "Website", websiteDisplayText(*business.website),
                                     DetailRow::SecondLine::link);
    websiteRow_->signal_clicked().connect([address = *business.website] { openWebsite(address); });
    card->pack_start(*websiteRow_, Gtk::PACK_SHRINK);
    websiteRow_->show();
  }
  return card;
}

std::unique_ptr<DetailCard> BusinessDetail::listingsCard(const Business& business, bool loggedIn) {
  auto card = std::make_unique<DetailCard>();
  listingsTitle_ = Gtk::make_managed<GetListingsTitle>(business, loggedIn);
  if (runtime::IconButton* add = listingsTitle_->addButton())
    add->signal_clicked().connect([this] { addListing_.emit(*this->business()); });
  card->pack_start(*listingsTitle_, Gtk::PACK_SHRINK);
  listingsTitle_->show();

  if (business.listings) {
    jobList_ = Gtk::make_managed<JobList>(business, loggedIn);
    for (std::size_t i = 0; i < jobList_->items().size(); ++i) {
      JobListItem& item = *jobList_->items()[i];
      item.row().signal_clicked().connect([this, i] {
        const Business& loaded = *this->business();
        openListing_.emit((*loaded.listings)[i], loaded);
      });
      if (runtime::IconButton* edit = item.editButton())
        edit->signal_clicked().connect([this, i] {
          const Business& loaded = *this->business();
          editListing_.emit((*loaded.listings)[i], loaded);
        });
    }
    card->pack_start(*jobList_, Gtk::PACK_SHRINK);
    jobList_->show();
  } else {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->get_style_context()->add_class("detail-text-row");
    row->pack_start(makeDetailLabel(kNoListings, "detail-text"), Gtk::PACK_SHRINK);
    addOne_ = Gtk::make_managed<Gtk::Button>("add one?");
    addOne_->get_style_context()->add_class("text-button");
    addOne_->set_relief(Gtk::RELIEF_NONE);
    addOne_->signal_clicked().connect([this] { addListing_.emit(*this->business()); });
    row->pack_start(*addOne_, Gtk::PACK_SHRINK);
    card->pack_start(*row, Gtk::PACK_SHRINK);
    row->show_all();
  }
  return card;
}

}  // namespace kivo
