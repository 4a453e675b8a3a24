#include "app/ui/detail_cards.h"

#include <atkmm/object.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/viewport.h>

#include <algorithm>

#include "app/core/api_logic.h"
#include "app/core/global_vars.h"
#include "app/ui/app_icons.h"
#include "app/ui/contact_actions.h"
#include "app/ui/offer_mark.h"
#include "runtime/toolkit/floating_button.h"

namespace kivo {
namespace {

void wrapLeft(Gtk::Label& label) {
  label.set_xalign(0);
  label.set_line_wrap(true);
  label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
}

}  // namespace

DetailBody::Column::Column() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("detail-column");
  set_halign(Gtk::ALIGN_CENTER);
}

void DetailBody::Column::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  natural = std::max(minimum, kColumnWidth);
}

DetailBody::DetailBody() {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_hexpand(true);
  set_vexpand(true);
  add(column_);
  column_.show();
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(get_child()))
    viewport->set_shadow_type(Gtk::SHADOW_NONE);
}

void DetailBody::clear() {
  // Each card leaves the column as it is destroyed.
  cards_.clear();
}

void DetailBody::add_card(std::unique_ptr<Gtk::Widget> card) {
  column_.pack_start(*card, Gtk::PACK_SHRINK);
  card->show();
  cards_.push_back(std::move(card));
}

DetailCard::DetailCard() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("card");
  get_style_context()->add_class("detail-card");
}

DetailRow::DetailRow(char32_t icon, const Glib::ustring& title,
                     const std::optional<Glib::ustring>& secondLine, SecondLine look)
    : icon_(icon) {
  get_style_context()->add_class("detail-row");
  set_relief(Gtk::RELIEF_NONE);
  runtime::use_hand_cursor(*this);
  icon_.set_valign(Gtk::ALIGN_CENTER);
  icon_.get_style_context()->add_class("detail-row-icon");
  title_.set_text(title);
  wrapLeft(title_);
  title_.get_style_context()->add_class("detail-row-title");
  texts_.set_valign(Gtk::ALIGN_CENTER);
  texts_.pack_start(title_, Gtk::PACK_SHRINK);
  if (secondLine) {
    second_.set_text(*secondLine);
    wrapLeft(second_);
    second_.get_style_context()->add_class(look == SecondLine::link ? "detail-link"
                                                                    : "detail-row-subtitle");
    texts_.pack_start(second_, Gtk::PACK_SHRINK);
    get_accessible()->set_description(*secondLine);
  }
  content_.set_spacing(16);
  content_.pack_start(icon_, Gtk::PACK_SHRINK);
  content_.pack_start(texts_, Gtk::PACK_EXPAND_WIDGET);
  add(content_);
  show_all_children();
  get_accessible()->set_name(title);
}

Gtk::Label& makeDetailLabel(const Glib::ustring& text, const char* styleClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  wrapLeft(*label);
  label->get_style_context()->add_class(styleClass);
  label->show();
  return *label;
}

ContactInformationCard::ContactInformationCard(const Business& business) {
  // The screen expects a contact name; without one the line stays empty.
  name_.set_text(business.contactName.value_or(""));
  wrapLeft(name_);
  name_.get_style_context()->add_class("detail-section-title");
  pack_start(name_, Gtk::PACK_SHRINK);
  name_.show();
  if (business.contactPhone) {
    phone_ = Gtk::make_managed<DetailRow>(icons::kPhone, *business.contactPhone);
    // The rows show their values; their names say what pressing them does.
    phone_->get_accessible()->set_name("Call or text " + *business.contactPhone);
    phone_->signal_clicked().connect(
        [this, name = business.contactName, phone = *business.contactPhone] {
          showCallOrTextDialog(*this, name, phone);
        });
    pack_start(*phone_, Gtk::PACK_SHRINK);
    phone_->show();
  }
  if (business.contactEmail) {
    email_ = Gtk::make_managed<DetailRow>(icons::kEmail, *business.contactEmail);
    email_->get_accessible()->set_name("Send e-mail to " + *business.contactEmail);
    email_->signal_clicked().connect([address = *business.contactEmail] { openEmail(address); });
    pack_start(*email_, Gtk::PACK_SHRINK);
    email_->show();
  }
}

DetailLogo::DetailLogo(std::int64_t businessId, char32_t fallbackIcon,
                       std::optional<OfferType> offerType)
    : offerType_(offerType), image_(kSize, 6), fallback_(fallbackIcon, kSize) {
  set_valign(Gtk::ALIGN_START);
  image_.set_fallback(fallback_);
  // The image alone decides when its fallback shows, whatever shows the card.
  fallback_.set_no_show_all(true);
  if (offerType_) {
    // Room for the mark beside and above the logo.
    image_.set_margin_top(static_cast<int>(kLargeOfferMark.up));
    image_.set_margin_end(static_cast<int>(kLargeOfferMark.right));
  }
  pack_start(image_, Gtk::PACK_SHRINK);
  image_.show();
  // The image decides whether its fallback shows.
  image_.set_address(logoAddress(globalVars().apiAddress, businessId));
}

Gdk::Rectangle DetailLogo::offerMarkArea() {
  if (!offerType_)
    return {};
  if (!letter_)
    letter_ = offerMarkLetter(*this, *offerType_, kLargeOfferMark);
  int x = 0;
  int y = 0;
  image_.translate_coordinates(*this, 0, 0, x, y);
  return kivo::offerMarkArea(letter_, kLargeOfferMark, x, y, image_.get_allocated_width());
}

bool DetailLogo::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  Gtk::Box::on_draw(cr);
  if (offerType_)
    paintOfferMark(cr, offerMarkArea(), *offerType_, letter_);
  return false;
}

void DetailLogo::on_style_updated() {
  Gtk::Box::on_style_updated();
  letter_.reset();
}

}  // namespace kivo
