#pragma once

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <pangomm/layout.h>
#include <sigc++/signal.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/core/overview_search.h"
#include "app/pages/overview_entry.h"
#include "app/ui/offer_mark.h"
#include "runtime/toolkit/icon.h"
#include "runtime/toolkit/icon_button.h"
#include "runtime/toolkit/list_item_slot.h"
#include "runtime/toolkit/network_image.h"
#include "runtime/toolkit/sectioned_list.h"
#include "runtime/toolkit/text_block.h"

namespace kivo {

// One section of an overview: its header's label and icon, and its entries.
struct OverviewSection {
  std::string label;
  char32_t icon = 0;
  std::vector<const Business*> entries;
};

// The searched groups as sections in the order of the type's enumeration,
// whatever order the server sent them in.
template <typename Type, typename MakeSection>
std::vector<OverviewSection> sectionsInEnumerationOrder(const SearchedGroups<Type>& groups,
                                                        MakeSection makeSection) {
  std::vector<const std::pair<Type, std::vector<const Business*>>*> ordered;
  for (const auto& group : groups)
    ordered.push_back(&group);
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
    return static_cast<int>(a->first) < static_cast<int>(b->first);
  });
  std::vector<OverviewSection> sections;
  sections.reserve(ordered.size());
  for (const auto* group : ordered)
    sections.push_back(makeSection(group->first, group->second));
  return sections;
}

// Layouts of the titles and of the descriptions that the cards of one panel
// showed lately, which cards bound to those entries again take up.
struct CardTextPools {
  std::shared_ptr<runtime::TextLayoutPool> titles;
  std::shared_ptr<runtime::TextLayoutPool> descriptions;
};

// A tile (wide windows) or a row (narrow ones) of an overview entry: a card
// with the logo, the title and the description; a tile adds the contact
// buttons at its bottom. Cards are recycled: bind() sets everything shown.
class OverviewCard : public Gtk::EventBox, public runtime::SpokenItem {
 public:
  enum class Layout { tile, row };

  // `apiAddress`: the server whose logos the card shows.
  OverviewCard(Layout layout, std::string apiAddress, const CardTextPools& pools = {});

  void bind(OverviewEntry entry);
  [[nodiscard]] const OverviewEntry& entry() const { return entry_; }
  [[nodiscard]] Layout layout() const { return layout_; }
  [[nodiscard]] Glib::ustring spoken_name() const override { return entry_.spoken; }

  [[nodiscard]] runtime::TextBlock& title() { return title_; }
  [[nodiscard]] runtime::TextBlock& description() { return description_; }
  [[nodiscard]] runtime::NetworkImage& logo() { return logo_; }
  [[nodiscard]] runtime::Icon& fallbackIcon() { return fallback_; }
  [[nodiscard]] runtime::IconButton& linkButton() { return link_; }
  [[nodiscard]] runtime::IconButton& mapButton() { return map_; }
  [[nodiscard]] runtime::IconButton& phoneButton() { return phone_; }
  [[nodiscard]] runtime::IconButton& emailButton() { return email_; }

  // Where the offer mark sits, in card coordinates; empty without a mark.
  [[nodiscard]] Gdk::Rectangle offerMarkArea();

 protected:
  void on_realize() override;
  void on_unrealize() override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_style_updated() override;

 private:
  [[nodiscard]] OfferMarkLook markLook() const;
  // The mark's letter, laid out in the card's font.
  [[nodiscard]] const Glib::RefPtr<Pango::Layout>& markText();
  // Paints the card's background, border and shadow, kept from frame to frame.
  void paintFrame(const Cairo::RefPtr<Cairo::Context>& cr);

  Layout layout_;
  std::string apiAddress_;
  OverviewEntry entry_;
  Gtk::Box content_;
  Gtk::Box heading_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL};
  runtime::NetworkImage logo_;
  runtime::Icon fallback_;
  runtime::TextBlock title_;
  runtime::TextBlock description_;
  Gtk::Box buttons_{Gtk::ORIENTATION_HORIZONTAL};
  runtime::IconButton link_;
  runtime::IconButton map_;
  runtime::IconButton phone_;
  runtime::IconButton email_;
  // The mark's letter of each offer type, by the type's value.
  std::array<Glib::RefPtr<Pango::Layout>, kOfferTypes.size()> markTexts_;
  // The card's background, border and shadow as last drawn, over its clip
  // area (the shadow reaches outside the allocation); its size is the key.
  Cairo::RefPtr<Cairo::Surface> frame_;
  Gdk::Rectangle frameArea_;
  bool bound_ = false;
};

// A section's header band: the type's icon and label on the primary colour.
class OverviewHeaderRow : public Gtk::Box {
 public:
  OverviewHeaderRow();
  void bind(const OverviewSection& section);
  [[nodiscard]] Gtk::Label& label() { return label_; }
  [[nodiscard]] runtime::Icon& icon() { return icon_; }

 private:
  runtime::Icon icon_;
  Gtk::Label label_;
};

// The sections of an overview below its top bar, in one scroll view with it:
// sticky 55-high headers, a grid of 250-high tiles in wide windows, rows in
// narrow ones. Only the entries in view have widgets.
class OverviewDisplayPanel : public runtime::SectionedList {
 public:
  static constexpr double kHeaderHeight = 55;
  // Tiles no wider than 400, exactly 250 high, 4 around and between them.
  static constexpr runtime::GridSpec kGrid{
      .max_tile_width = 400, .tile_height = 250, .gap = 4, .padding = 4};
  static constexpr const char* kNoResults = "No results found!\nPlease change your search filters.";
  using EntryOf = OverviewEntry (*)(const Business&);

  // `apiAddress`: the server whose logos the cards show.
  OverviewDisplayPanel(EntryOf entryOf, std::string apiAddress);

  void setSections(std::vector<OverviewSection> sections, bool widescreen);
  [[nodiscard]] const std::vector<OverviewSection>& sections() const { return sections_; }
  [[nodiscard]] bool widescreen() const { return widescreen_; }
  [[nodiscard]] Gtk::Label& noResults() { return noResults_; }

  // An entry was opened (click, Enter or Space).
  sigc::signal<void(const Business&)>& signal_entry_activated() { return entryActivated_; }

 private:
  void useLayout(bool widescreen);
  void onItemActivated(runtime::ItemPosition position);
  [[nodiscard]] const Business* entryAt(runtime::ItemPosition position) const;

  EntryOf entryOf_;
  std::string apiAddress_;
  std::vector<OverviewSection> sections_;
  bool widescreen_ = false;
  bool layoutChosen_ = false;
  Gtk::Label noResults_;
  sigc::signal<void(const Business&)> entryActivated_;
};

}  // namespace kivo
