#include "app/pages/overview_display_panel.h"

#include <gdkmm/cursor.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/layout.h>

#include <cmath>
#include <utility>

#include "app/core/api_logic.h"
#include "app/ui/app_icons.h"
#include "app/ui/contact_actions.h"
#include "app/ui/offer_colours.h"

namespace kivo {
namespace {

// The logo's box and the rounding of its corners.
struct LogoLook {
  int size;
  double cornerRadius;
};
constexpr LogoLook kTileLogo{48, 6};
constexpr LogoLook kRowLogo{24, 3};

constexpr const LogoLook& logoLook(OverviewCard::Layout layout) {
  return layout == OverviewCard::Layout::tile ? kTileLogo : kRowLogo;
}

// A tile cuts its title to 2 lines and its description to 5; a row's title
// wraps onto as many lines as it needs (the row grows with it) and its
// subtitle is cut to 2.
constexpr int kTileTitleLines = 2;
constexpr int kTileDescriptionLines = 5;
constexpr int kRowSubtitleLines = 2;

// Texts of the entries shown lately, of each kind: about eight screens of
// tiles, so that deleting what was typed into the search, or scrolling back,
// shapes nothing again; the overview benchmark sees no change in memory.
constexpr std::size_t kKeptTextLayouts = 128;

int titleLines(OverviewCard::Layout layout) {
  return layout == OverviewCard::Layout::tile ? kTileTitleLines : 0;
}

int descriptionLines(OverviewCard::Layout layout) {
  return layout == OverviewCard::Layout::tile ? kTileDescriptionLines : kRowSubtitleLines;
}

}  // namespace

OverviewCard::OverviewCard(Layout layout, std::string apiAddress, const CardTextPools& pools)
    : layout_(layout),
      apiAddress_(std::move(apiAddress)),
      content_(layout == Layout::tile ? Gtk::ORIENTATION_VERTICAL : Gtk::ORIENTATION_HORIZONTAL),
      logo_(logoLook(layout).size, logoLook(layout).cornerRadius),
      fallback_(0, logoLook(layout).size),
      title_(titleLines(layout), pools.titles),
      description_(descriptionLines(layout), pools.descriptions),
      link_(icons::kLink, "Open website"),
      map_(icons::kPlace, "Show on map"),
      phone_(icons::kPhone, "Call or text"),
      email_(icons::kEmail, "Send e-mail") {
  // No window of its own: the recycled slot around the card has one, and
  // clicks beside the buttons reach it to open the entry.
  set_visible_window(false);
  auto style = get_style_context();
  style->add_class("overview-card");
  style->add_class(layout == Layout::tile ? "tile" : "row");
  logo_.set_fallback(fallback_);
  logo_.set_valign(Gtk::ALIGN_CENTER);
  add(content_);
  if (layout == Layout::tile) {
    title_.get_style_context()->add_class("overview-title");
    description_.get_style_context()->add_class("overview-description");
    logo_.property_margin() = 8;
    title_.set_margin_end(8);
    heading_.pack_start(logo_, Gtk::PACK_SHRINK);
    heading_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
    description_.set_margin_start(12);
    description_.set_margin_end(12);
    description_.set_valign(Gtk::ALIGN_START);
    buttons_.set_homogeneous(true);
    buttons_.set_margin_bottom(4);
    for (runtime::IconButton* button : {&link_, &map_, &phone_, &email_}) {
      button->set_halign(Gtk::ALIGN_CENTER);
      buttons_.pack_start(*button, Gtk::PACK_EXPAND_WIDGET);
    }
    link_.signal_clicked().connect([this] {
      if (entry_.link)
        openWebsite(*entry_.link);
    });
    map_.signal_clicked().connect([this] { openMapSearch(entry_.mapSearchText); });
    phone_.signal_clicked().connect([this] {
      if (entry_.contactPhone)
        showCallOrTextDialog(*this, entry_.contactName, *entry_.contactPhone);
    });
    email_.signal_clicked().connect([this] {
      if (entry_.contactEmail)
        openEmail(*entry_.contactEmail);
    });
    content_.pack_start(heading_, Gtk::PACK_SHRINK);
    content_.pack_start(description_, Gtk::PACK_EXPAND_WIDGET);
    content_.pack_end(buttons_, Gtk::PACK_SHRINK);
  } else {
    // Rows are cards of their own, apart from one another and the edges.
    set_margin_start(8);
    set_margin_end(8);
    set_margin_top(4);
    set_margin_bottom(4);
    title_.get_style_context()->add_class("overview-title");
    description_.get_style_context()->add_class("overview-subtitle");
    logo_.set_margin_start(16);
    logo_.set_margin_end(16);
    texts_.set_margin_top(8);
    texts_.set_margin_bottom(8);
    texts_.set_margin_end(16);
    texts_.set_valign(Gtk::ALIGN_CENTER);
    texts_.pack_start(title_, Gtk::PACK_SHRINK);
    texts_.pack_start(description_, Gtk::PACK_SHRINK);
    content_.pack_start(logo_, Gtk::PACK_SHRINK);
    content_.pack_start(texts_, Gtk::PACK_EXPAND_WIDGET);
  }
  show_all_children();
}

void OverviewCard::bind(OverviewEntry entry) {
  // A search rebinds every card in view; one that keeps its entry is left as
  // it is, without laying its texts out again.
  if (bound_ && entry == entry_)
    return;
  bound_ = true;
  entry_ = std::move(entry);
  title_.set_text(entry_.title);
  description_.set_text(entry_.description);
  description_.set_visible(!entry_.description.empty() || layout_ == Layout::tile);
  fallback_.set_codepoint(entry_.fallbackIcon);
  logo_.set_address(logoAddress(apiAddress_, entry_.id));
  if (layout_ == Layout::tile) {
    link_.set_visible(entry_.link.has_value());
    phone_.set_visible(entry_.contactPhone.has_value());
    email_.set_visible(entry_.contactEmail.has_value());
  }
  queue_draw();
}

void OverviewCard::on_realize() {
  Gtk::EventBox::on_realize();
  // The whole card invites a click, as its buttons do.
  get_window()->set_cursor(Gdk::Cursor::create(get_display(), "pointer"));
}

OfferMarkLook OverviewCard::markLook() const {
  if (layout_ == Layout::tile)
    return kLargeOfferMark;
  const bool internship = entry_.offerType == OfferType::internship;
  return {.height = 16, .fontSize = 11, .padding = internship ? 5.0 : 4.0, .right = 7, .up = 5};
}

const Glib::RefPtr<Pango::Layout>& OverviewCard::markText() {
  // Made once per offer type and kept while the card is bound to other
  // entries: cards are drawn on every frame of a scroll and bound again on
  // every keystroke. The letter's size is the same for every offer type.
  auto& letter = markTexts_[static_cast<std::size_t>(*entry_.offerType)];
  if (!letter)
    letter = offerMarkLetter(*this, *entry_.offerType, markLook());
  return letter;
}

void OverviewCard::on_unrealize() {
  // The kept frame lives on the display server of the window it was drawn for.
  frame_.clear();
  Gtk::EventBox::on_unrealize();
}

void OverviewCard::on_style_updated() {
  Gtk::EventBox::on_style_updated();
  markTexts_ = {};
  frame_.clear();
}

Gdk::Rectangle OverviewCard::offerMarkArea() {
  if (!entry_.offerType)
    return {};
  int x = 0;
  int y = 0;
  logo_.translate_coordinates(*this, 0, 0, x, y);
  return kivo::offerMarkArea(markText(), markLook(), x, y, logo_.get_allocated_width());
}

void OverviewCard::paintFrame(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The rounded background, border and shadow cost the renderer more than
  // the card's texts and icons; they depend only on the card's size and
  // style, which stay the same while it scrolls or is bound again.
  const Gtk::Allocation allocation = get_allocation();
  const Gtk::Allocation clip = get_clip();
  const Gdk::Rectangle area(clip.get_x() - allocation.get_x(), clip.get_y() - allocation.get_y(),
                            clip.get_width(), clip.get_height());
  if (!frame_ || !gdk_rectangle_equal(area.gobj(), frameArea_.gobj())) {
    frame_ = Cairo::Surface::create(cr->get_target(), Cairo::CONTENT_COLOR_ALPHA, area.get_width(),
                                    area.get_height());
    frameArea_ = area;
    auto frameCr = Cairo::Context::create(frame_);
    frameCr->translate(-area.get_x(), -area.get_y());
    auto style = get_style_context();
    style->render_background(frameCr, 0, 0, allocation.get_width(), allocation.get_height());
    style->render_frame(frameCr, 0, 0, allocation.get_width(), allocation.get_height());
  }
  cr->set_source(frame_, area.get_x(), area.get_y());
  cr->paint();
}

bool OverviewCard::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Without a window of its own the event box draws no background: the card
  // is drawn here, under its children.
  paintFrame(cr);
  Gtk::EventBox::on_draw(cr);
  // Drawn over the children so that the mark lies on the logo's corner.
  if (entry_.offerType)
    paintOfferMark(cr, offerMarkArea(), *entry_.offerType, markText());
  return false;
}

OverviewHeaderRow::OverviewHeaderRow() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), icon_(0) {
  set_margin_start(16);
  set_margin_end(16);
  icon_.set_margin_start(4);
  icon_.set_margin_end(12);
  icon_.set_valign(Gtk::ALIGN_CENTER);
  label_.set_valign(Gtk::ALIGN_CENTER);
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
  pack_start(icon_, Gtk::PACK_SHRINK);
  pack_start(label_, Gtk::PACK_SHRINK);
  show_all_children();
}

void OverviewHeaderRow::bind(const OverviewSection& section) {
  icon_.set_codepoint(section.icon);
  label_.set_text(section.label);
}

OverviewDisplayPanel::OverviewDisplayPanel(EntryOf entryOf, std::string apiAddress)
    : entryOf_(entryOf), apiAddress_(std::move(apiAddress)), noResults_(kNoResults) {
  noResults_.get_style_context()->add_class("overview-no-results");
  noResults_.set_justify(Gtk::JUSTIFY_CENTER);
  noResults_.set_line_wrap(true);
  noResults_.set_margin_top(16);
  noResults_.set_margin_bottom(16);
  noResults_.set_margin_start(16);
  noResults_.set_margin_end(16);
  noResults_.show();
  set_empty_widget(&noResults_);
  set_header_height(kHeaderHeight);
  set_header_builder([] { return Gtk::make_managed<OverviewHeaderRow>(); },
                     [this](Gtk::Widget& widget, int section) {
                       if (section < static_cast<int>(sections_.size()))
                         static_cast<OverviewHeaderRow&>(widget).bind(sections_[section]);
                     });
  signal_item_activated().connect(sigc::mem_fun(*this, &OverviewDisplayPanel::onItemActivated));
}

void OverviewDisplayPanel::useLayout(bool widescreen) {
  if (layoutChosen_ && widescreen == widescreen_)
    return;
  layoutChosen_ = true;
  widescreen_ = widescreen;
  const auto layout = widescreen ? OverviewCard::Layout::tile : OverviewCard::Layout::row;
  // Tiles and rows show their texts in other fonts and at other widths.
  const CardTextPools textPools{std::make_shared<runtime::TextLayoutPool>(kKeptTextLayouts),
                                std::make_shared<runtime::TextLayoutPool>(kKeptTextLayouts)};
  set_item_builder(
      [layout, pools = textPools, apiAddress = apiAddress_] {
        return Gtk::make_managed<OverviewCard>(layout, apiAddress, pools);
      },
      [this](Gtk::Widget& widget, runtime::ItemPosition position) {
        if (const Business* entry = entryAt(position)) {
          OverviewEntry shown = entryOf_(*entry);
          shown.spoken =
              spokenEntry(*entry, shown.offerType.has_value(), sections_[position.section].label);
          static_cast<OverviewCard&>(widget).bind(std::move(shown));
        }
      });
  if (widescreen)
    set_grid(kGrid);
  else
    set_rows(0);
}

void OverviewDisplayPanel::setSections(std::vector<OverviewSection> sections, bool widescreen) {
  sections_ = std::move(sections);
  useLayout(widescreen);
  std::vector<int> counts;
  counts.reserve(sections_.size());
  for (const OverviewSection& section : sections_)
    counts.push_back(static_cast<int>(section.entries.size()));
  set_sections(std::move(counts));
}

// The list may bind with the counts it had before new sections were set.
const Business* OverviewDisplayPanel::entryAt(runtime::ItemPosition position) const {
  if (position.section < 0 || position.section >= static_cast<int>(sections_.size()))
    return nullptr;
  const auto& entries = sections_[position.section].entries;
  if (position.index < 0 || position.index >= static_cast<int>(entries.size()))
    return nullptr;
  return entries[position.index];
}

void OverviewDisplayPanel::onItemActivated(runtime::ItemPosition position) {
  if (const Business* entry = entryAt(position))
    entryActivated_.emit(*entry);
}

}  // namespace kivo
