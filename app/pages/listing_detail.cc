#include "app/pages/listing_detail.h"

#include <gtkmm/stylecontext.h>

#include <utility>

#include "app/core/detail_texts.h"
#include "app/core/global_vars.h"
#include "app/ui/app_icons.h"
#include "app/ui/contact_actions.h"
#include "runtime/toolkit/floating_button.h"

namespace kivo {
namespace {

bool hasText(const std::optional<std::string>& text) {
  return text && !text->empty();
}

}  // namespace

JobListingDetail::JobListingDetail(JobListing listing, Business business)
    : runtime::Scaffold(listing.name),
      listing_(std::move(listing)),
      business_(std::move(business)),
      edit_(icons::kEdit, "Edit"),
      delete_(icons::kDelete, "Delete"),
      deleteConfirmation_(
          *this, [id = listing_.id.value_or(0)] { return sessionApi().deleteListing(id); }) {
  add_action(edit_);
  add_action(delete_);
  edit_.signal_clicked().connect([this] { edit_signal_.emit(listing_, business_); });
  delete_.signal_clicked().connect([this] { deleteConfirmation_.open(listing_.name); });
  set_body(body_);
  loggedInChanged_ = globalVars().loggedIn.signal_changed().connect(
      sigc::mem_fun(*this, &JobListingDetail::_redraw));
  detailBody();
  _redraw();
}

JobListingDetail::~JobListingDetail() {
  loggedInChanged_.disconnect();
}

void JobListingDetail::_redraw() {
  getActions();
}

void JobListingDetail::getActions() {
  const bool loggedIn = globalVars().loggedIn.value();
  edit_.set_visible(loggedIn);
  // A listing that has no id was never stored: there is nothing to delete.
  delete_.set_visible(loggedIn && listing_.id.has_value());
}

void JobListingDetail::detailBody() {
  body_.add_card(summaryCard());
  wageCard_ = nullptr;
  if (hasText(listing_.wage)) {
    auto card = std::make_unique<DetailCard>();
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
    row->get_style_context()->add_class("detail-text-row");
    auto* icon = Gtk::make_managed<runtime::Icon>(icons::kAttachMoney);
    icon->set_valign(Gtk::ALIGN_CENTER);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    texts->pack_start(makeDetailLabel("Wage Information", "detail-row-title"), Gtk::PACK_SHRINK);
    texts->pack_start(makeDetailLabel(*listing_.wage, "detail-row-subtitle"), Gtk::PACK_SHRINK);
    row->pack_start(*icon, Gtk::PACK_SHRINK);
    row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    card->pack_start(*row, Gtk::PACK_SHRINK);
    row->show_all();
    wageCard_ = card.get();
    body_.add_card(std::move(card));
  }
  body_.add_card(std::make_unique<ContactInformationCard>(business_));
}

std::unique_ptr<DetailCard> JobListingDetail::summaryCard() {
  auto card = std::make_unique<DetailCard>();
  auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  heading->get_style_context()->add_class("detail-text-row");
  // The business's logo; the listing's job type stands in for it.
  logo_ = Gtk::make_managed<DetailLogo>(
      business_.id, jobTypeIcon(listing_.type.value_or(JobType::other)), listing_.offerType);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  heading_ = &makeDetailLabel(listingTitle(listing_), "detail-heading");
  texts->pack_start(*heading_, Gtk::PACK_SHRINK);

  // The screen expects the business's name; without one the line is empty.
  businessName_ = Gtk::make_managed<Gtk::Button>(business_.name.value_or(""));
  businessName_->get_style_context()->add_class("detail-business-name");
  businessName_->set_relief(Gtk::RELIEF_NONE);
  businessName_->set_halign(Gtk::ALIGN_START);
  if (auto* label = dynamic_cast<Gtk::Label*>(businessName_->get_child())) {
    label->set_xalign(0);
    label->set_line_wrap(true);
  }
  runtime::use_hand_cursor(*businessName_);
  businessName_->signal_clicked().connect(
      [this] { openBusiness_.emit(business_.id, business_.name.value_or("")); });
  texts->pack_start(*businessName_, Gtk::PACK_SHRINK);
  texts->pack_start(makeDetailLabel(listing_.description, "detail-text"), Gtk::PACK_SHRINK);
  heading->pack_start(*logo_, Gtk::PACK_SHRINK);
  heading->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  card->pack_start(*heading, Gtk::PACK_SHRINK);
  heading->show_all();

  linkRow_ = nullptr;
  if (hasText(listing_.link)) {
    linkRow_ = Gtk::make_managed<DetailRow>(icons::kLink, "More Information",
                                            websiteDisplayText(*listing_.link),
                                            DetailRow::SecondLine::link);
    linkRow_->signal_clicked().connect([address = *listing_.link] { openWebsite(address); });
    card->pack_start(*linkRow_, Gtk::PACK_SHRINK);
    linkRow_->show();
  }
  return card;
}

}  // namespace kivo
