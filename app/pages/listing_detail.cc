/*
 * Builds the detail screen of one job listing from copies of the listing and its business that it
 * owns. The constructor sets up the top bar actions, then detailBody stacks the summary card, a
 * wage card if there is a wage, and the contact card. Clicks on edit and on the business name
 * leave the screen as signals.
 */
#include "app/pages/listing_detail.h"

#include <gtkmm/stylecontext.h>

#include <utility>

#include "app/core/detail_texts.h"
#include "app/ui/app_icons.h"
#include "runtime/toolkit/floating_button.h"

namespace kivo {
namespace {

// Counts an empty string as absent, so a blank wage or link produces no card or row.
bool hasText(const std::optional<std::string>& text) {
  return text && !text->empty();
}

}  // namespace

JobListingDetail::JobListingDetail(JobListing listing, Business business, DetailServices services)
    : runtime::Scaffold(listing.name),
      services_(std::move(services)),
      listing_(std::move(listing)),
      business_(std::move(business)),
      actions_(
          *this, services_.loggedIn,
          [this] {
            // A listing without an id is reported as not deletable; the 0 captured for
            // deleteListing below merely fills in for the missing id.
            return DetailActions::Target{.name = listing_.name,
                                         .deletable = listing_.id.has_value()};
          },
          [this, id = listing_.id.value_or(0)] { return services_.api.deleteListing(id); }) {
  actions_.signal_edit().connect([this] { edit_signal_.emit(listing_, business_); });
  set_body(body_);
  detailBody();
  actions_.refresh();
}

void JobListingDetail::detailBody() {
  body_.add_card(summaryCard());
  wageCard_ = nullptr;
  if (hasText(listing_.wage)) {
    auto card = std::make_unique<DetailCard>(*Gtk::make_managed<DetailTextRow>(
        icons::kAttachMoney, "Wage Information", *listing_.wage, DetailTextRow::Look::item));
    // The pointer is taken before the move, because the unique_ptr is null afterwards.
    wageCard_ = card.get();
    body_.add_card(std::move(card));
  }
  body_.add_card(std::make_unique<ContactInformationCard>(business_));
}

std::unique_ptr<DetailCard> JobListingDetail::summaryCard() {
  // The business's logo; the listing's job type stands in for it.
  auto card = std::make_unique<DetailHeadCard>(logoAddress(services_.apiAddress, business_.id),
                                               jobTypeIcon(listing_.type.value_or(JobType::other)),
                                               listing_.offerType, listingTitle(listing_));
  // Both pointers refer to parts of the card, so they are valid only as long as it lives.
  logo_ = &card->logo();
  heading_ = &card->heading();

  // The screen expects the business's name; without one the line is empty.
  businessName_ = Gtk::make_managed<Gtk::Button>(business_.name.value_or(""));
  businessName_->get_style_context()->add_class("detail-business-name");
  businessName_->set_relief(Gtk::RELIEF_NONE);
  businessName_->set_halign(Gtk::ALIGN_START);
  // The button creates its own label from the text, so wrapping and left alignment have to be set
  // on that child.
  if (auto* label = dynamic_cast<Gtk::Label*>(businessName_->get_child())) {
    label->set_xalign(0);
    label->set_line_wrap(true);
  }
  runtime::use_hand_cursor(*businessName_);
  businessName_->signal_clicked().connect(
      [this] { openBusiness_.emit(business_.id, business_.name.value_or("")); });
  card->addLine(*businessName_);
  card->addLine(makeDetailLabel(listing_.description, "detail-text"));
  linkRow_ =
      hasText(listing_.link) ? &card->addLinkRow("More Information", *listing_.link) : nullptr;
  return card;
}

}  // namespace kivo
