/*
 * Builds the widgets that present a record: a scrolling column owns cards, cards stack rows, and
 * pressing a row starts a contact or website action. Texts and addresses are read once, at
 * construction, and click handlers keep their own copies, so showing changed data means building
 * new cards. The labels share one wrapping set-up, which lets the column shrink with the window.
 * The logo paints its offer mark in its own draw handler, into margins reserved for it.
 */
#include "app/ui/detail_cards.h"

#include <atkmm/object.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/viewport.h>

#include <algorithm>

#include "app/core/detail_texts.h"
#include "app/ui/app_icons.h"
#include "app/ui/contact_actions.h"
#include "app/ui/offer_mark.h"
#include "runtime/toolkit/floating_button.h"

namespace kivo {
namespace {

// Breaking inside a word, when no space is near enough, keeps a long e-mail or web address from
// forcing its full width on the label and, through it, on the whole column.
void wrapLeft(Gtk::Label& label) {
  label.set_xalign(0);
  label.set_line_wrap(true);
  label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
}

void setDetailLabel(Gtk::Label& label, const Glib::ustring& text, const char* styleClass) {
  label.set_text(text);
  wrapLeft(label);
  label.get_style_context()->add_class(styleClass);
}

}  // namespace

DetailBody::Column::Column() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("detail-column");
  // With the default fill alignment the column would take the full window width; centred, it is
  // given no more than its natural width.
  set_halign(Gtk::ALIGN_CENTER);
}

// The children decide the minimum, the constant the natural width: a minimum of 300 gives 800,
// while a minimum of 900 gives 900, because GTK does not accept a natural size below the minimum.
void DetailBody::Column::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  natural = std::max(minimum, kColumnWidth);
}

DetailBody::DetailBody() {
  // Without horizontal scrolling the column's minimum width becomes the body's own, so the texts
  // must wrap for a narrow window to work.
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_hexpand(true);
  set_vexpand(true);
  add(column_);
  column_.show();
  // A box cannot scroll by itself, so add() has put a viewport around the column; that viewport,
  // not the column, is the child here and would draw a frame.
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(get_child()))
    viewport->set_shadow_type(Gtk::SHADOW_NONE);
}

void DetailBody::clear() {
  // Each card leaves the column as it is destroyed.
  cards_.clear();
}

// The card is packed and shown before the pointer is moved into cards_, since `card` is null after
// the move. The vector keeps ownership; the column only displays the card.
void DetailBody::add_card(std::unique_ptr<Gtk::Widget> card) {
  column_.pack_start(*card, Gtk::PACK_SHRINK);
  card->show();
  cards_.push_back(std::move(card));
}

DetailCard::DetailCard() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("card");
  get_style_context()->add_class("detail-card");
}

DetailCard::DetailCard(Gtk::Widget& row) : DetailCard() {
  addRow(row);
}

// Packing passes ownership only for a managed row. A row that is a member, such as name_ or row_,
// stays owned by the card that declares it.
void DetailCard::addRow(Gtk::Widget& row) {
  pack_start(row, Gtk::PACK_SHRINK);
  row.show();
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
  // Without a second line second_ is never packed: secondLabel() still returns a valid but empty
  // label outside the row, and the title is centred alone beside the icon.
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
  // This shows the contents but not the button itself; addRow() does that when the row joins a
  // card.
  show_all_children();
  get_accessible()->set_name(title);
}

DetailTextRow::DetailTextRow(char32_t icon, const Glib::ustring& title, const Glib::ustring& text,
                             Look look)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16) {
  const bool section = look == Look::section;
  get_style_context()->add_class("detail-text-row");
  auto* glyph = Gtk::make_managed<runtime::Icon>(icon);
  // A section's title is larger than its text: the icon keeps to the title.
  glyph->set_valign(section ? Gtk::ALIGN_START : Gtk::ALIGN_CENTER);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  texts->pack_start(makeDetailLabel(title, section ? "detail-section-title" : "detail-row-title"),
                    Gtk::PACK_SHRINK);
  texts->pack_start(makeDetailLabel(text, section ? "detail-text" : "detail-row-subtitle"),
                    Gtk::PACK_SHRINK);
  pack_start(*glyph, Gtk::PACK_SHRINK);
  pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

// The label is managed, so the container it is packed into frees it; the caller must pack it and
// must not delete it.
Gtk::Label& makeDetailLabel(const Glib::ustring& text, const char* styleClass) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  setDetailLabel(*label, text, styleClass);
  label->show();
  return *label;
}

ContactInformationCard::ContactInformationCard(const Business& business) {
  // The screen expects a contact name; without one the line stays empty.
  setDetailLabel(name_, business.contactName.value_or(""), "detail-section-title");
  addRow(name_);
  if (business.contactPhone) {
    phone_ = Gtk::make_managed<DetailRow>(icons::kPhone, *business.contactPhone);
    // The rows show their values; their names say what pressing them does.
    phone_->get_accessible()->set_name("Call or text " + *business.contactPhone);
    // Name and number are copied into the handler because `business` is only a reference for the
    // duration of the constructor, while the row can be pressed much later.
    phone_->signal_clicked().connect(
        [this, name = business.contactName, phone = *business.contactPhone] {
          showCallOrTextDialog(*this, name, phone);
        });
    addRow(*phone_);
  }
  if (business.contactEmail) {
    email_ = Gtk::make_managed<DetailRow>(icons::kEmail, *business.contactEmail);
    email_->get_accessible()->set_name("Send e-mail to " + *business.contactEmail);
    email_->signal_clicked().connect([address = *business.contactEmail] { openEmail(address); });
    addRow(*email_);
  }
}

DetailLogo::DetailLogo(const std::string& address, char32_t fallbackIcon,
                       std::optional<OfferType> offerType)
    : offerType_(offerType), image_(kSize, 6), fallback_(fallbackIcon, kSize) {
  set_valign(Gtk::ALIGN_START);
  image_.set_fallback(fallback_);
  // The image alone decides when its fallback shows, whatever shows the card.
  fallback_.set_no_show_all(true);
  // The margins enlarge the widget, not the image: with 12 to the right and 3 above, a 48 by 48
  // image takes up 60 by 51.
  if (offerType_) {
    // Room for the mark beside and above the logo.
    image_.set_margin_top(static_cast<int>(kLargeOfferMark.up));
    image_.set_margin_end(static_cast<int>(kLargeOfferMark.right));
  }
  pack_start(image_, Gtk::PACK_SHRINK);
  image_.show();
  // The image decides whether its fallback shows.
  image_.set_address(address);
}

// Needs the image to have its allocation, as both its position and its width enter the result;
// before layout the area is not meaningful.
Gdk::Rectangle DetailLogo::offerMarkArea() {
  if (!offerType_)
    return {};
  // The letter's layout is built on first use and kept for later draws until the style changes.
  if (!letter_)
    letter_ = offerMarkLetter(*this, *offerType_, kLargeOfferMark);
  int x = 0;
  int y = 0;
  // Gives the image's top-left corner in this widget's coordinates, the same ones on_draw() paints
  // in, so the margin above the image is already counted in y.
  image_.translate_coordinates(*this, 0, 0, x, y);
  return kivo::offerMarkArea(letter_, kLargeOfferMark, x, y, image_.get_allocated_width());
}

// The base class draws the image first, so the mark lands on top of it. Returning false lets
// further draw handlers run.
bool DetailLogo::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  Gtk::Box::on_draw(cr);
  if (offerType_)
    paintOfferMark(cr, offerMarkArea(), *offerType_, letter_);
  return false;
}

// A layout holds the font it was made with; dropping it makes the next offerMarkArea() build one
// from the new style.
void DetailLogo::on_style_updated() {
  Gtk::Box::on_style_updated();
  letter_.reset();
}

DetailHeadCard::DetailHeadCard(const std::string& logoAddress, char32_t fallbackIcon,
                               std::optional<OfferType> offerType, const Glib::ustring& heading)
    : logo_(logoAddress, fallbackIcon, offerType) {
  row_.set_spacing(16);
  row_.get_style_context()->add_class("detail-text-row");
  texts_.set_spacing(4);
  setDetailLabel(heading_, heading, "detail-heading");
  texts_.pack_start(heading_, Gtk::PACK_SHRINK);
  row_.pack_start(logo_, Gtk::PACK_SHRINK);
  row_.pack_start(texts_, Gtk::PACK_EXPAND_WIDGET);
  row_.show_all();
  addRow(row_);
}

// Unlike addRow(), this shows the line's descendants too, so a line may be a container whose
// children were not yet shown.
void DetailHeadCard::addLine(Gtk::Widget& line) {
  texts_.pack_start(line, Gtk::PACK_SHRINK);
  line.show_all();
}

// The full address goes into the click handler, and only the label gets the shortened text. The
// returned row belongs to the card and is valid only as long as the card keeps it.
DetailRow& DetailHeadCard::addLinkRow(const Glib::ustring& title, const std::string& address) {
  auto* row = Gtk::make_managed<DetailRow>(icons::kLink, title, websiteDisplayText(address),
                                           DetailRow::SecondLine::link);
  row->signal_clicked().connect([address] { openWebsite(address); });
  addRow(*row);
  return *row;
}

}  // namespace kivo
