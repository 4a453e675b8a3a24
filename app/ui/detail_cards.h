#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <pangomm/layout.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/records.h"
#include "runtime/toolkit/icon.h"
#include "runtime/toolkit/network_image.h"

namespace kivo {

// The scrolling body of a detail screen: a column of cards at most 800 wide,
// centred; narrower windows get a narrower column. It owns its cards; a
// redraw clears them and adds new ones, and the scroll position stays where
// it can.
class DetailBody : public Gtk::ScrolledWindow {
 public:
  static constexpr int kColumnWidth = 800;

  DetailBody();

  // Drops every card.
  void clear();
  // Shows `card` below the others.
  void add_card(std::unique_ptr<Gtk::Widget> card);
  [[nodiscard]] Gtk::Box& column() { return column_; }

 private:
  // Asks for the column width and lets a narrower window have less.
  class Column : public Gtk::Box {
   public:
    Column();

   protected:
    void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  };

  Column column_;
  std::vector<std::unique_ptr<Gtk::Widget>> cards_;
};

// A card of the detail screens (style class "card", "detail-card"); its rows
// are packed top to bottom.
class DetailCard : public Gtk::Box {
 public:
  DetailCard();
  // A card of this one row.
  explicit DetailCard(Gtk::Widget& row);

  // Shows `row` below the others.
  void addRow(Gtk::Widget& row);
};

// A tappable row of a card: an icon, a title and an optional second line. It
// is a flat button, so Tab reaches it and Enter or Space open it like a click;
// the pointer turns into a hand over it. Its accessible name is the title.
class DetailRow : public Gtk::Button {
 public:
  enum class SecondLine { plain, link };

  DetailRow(char32_t icon, const Glib::ustring& title,
            const std::optional<Glib::ustring>& secondLine = std::nullopt,
            SecondLine look = SecondLine::plain);

  [[nodiscard]] Gtk::Label& titleLabel() { return title_; }
  [[nodiscard]] Gtk::Label& secondLabel() { return second_; }
  [[nodiscard]] runtime::Icon& icon() { return icon_; }

 private:
  Gtk::Box content_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL};
  runtime::Icon icon_;
  Gtk::Label title_;
  Gtk::Label second_;
};

// A row of a card that is only read, not pressed: an icon in front of a title
// with a text under it. A `section` row heads a section of its own (the title
// as large as the contact name, the icon beside its first line); an `item` row
// reads like a DetailRow's two lines (the icon centred beside them).
class DetailTextRow : public Gtk::Box {
 public:
  enum class Look { section, item };

  DetailTextRow(char32_t icon, const Glib::ustring& title, const Glib::ustring& text, Look look);
};

// A left-aligned wrapping label with the given style classes.
Gtk::Label& makeDetailLabel(const Glib::ustring& text, const char* styleClass);

// The contact card of a business: the contact's name, then the phone row (the
// call-or-text dialog) and the e-mail row, each only when the business has one.
class ContactInformationCard : public DetailCard {
 public:
  explicit ContactInformationCard(const Business& business);

  [[nodiscard]] Gtk::Label& contactName() { return name_; }
  // Null when the business has no phone or e-mail.
  [[nodiscard]] DetailRow* phoneRow() { return phone_; }
  [[nodiscard]] DetailRow* emailRow() { return email_; }

 private:
  Gtk::Label name_;
  DetailRow* phone_ = nullptr;
  DetailRow* email_ = nullptr;
};

// A business's logo, 48 by 48 with corners of radius 6, from `address` (the
// server's logo address of the business); `fallbackIcon` at size 48 stands in
// when it cannot be loaded.
// With an offer type, the offer mark sits on its top-right corner, 24 high,
// 12 beyond the logo's right edge and 3 above its top (the widget keeps that
// room, so the mark is never cut off).
class DetailLogo : public Gtk::Box {
 public:
  static constexpr int kSize = 48;

  DetailLogo(const std::string& address, char32_t fallbackIcon,
             std::optional<OfferType> offerType = std::nullopt);

  [[nodiscard]] runtime::NetworkImage& image() { return image_; }
  [[nodiscard]] runtime::Icon& fallbackIcon() { return fallback_; }
  // Where the mark is drawn, in this widget's coordinates; empty without one.
  [[nodiscard]] Gdk::Rectangle offerMarkArea();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_style_updated() override;

 private:
  std::optional<OfferType> offerType_;
  runtime::NetworkImage image_;
  runtime::Icon fallback_;
  Glib::RefPtr<Pango::Layout> letter_;
};

// The first card of a detail screen: the logo in front, beside it the heading
// (24, bold) over the lines the screen adds, and under them the link rows the
// record has.
class DetailHeadCard : public DetailCard {
 public:
  // The logo's arguments are DetailLogo's.
  DetailHeadCard(const std::string& logoAddress, char32_t fallbackIcon,
                 std::optional<OfferType> offerType, const Glib::ustring& heading);

  // Shows `line` under the heading and the lines added before it.
  void addLine(Gtk::Widget& line);
  // The row titled `title` that opens `address` as stored; its second line
  // shows the address without its scheme and "www.".
  DetailRow& addLinkRow(const Glib::ustring& title, const std::string& address);

  [[nodiscard]] DetailLogo& logo() { return logo_; }
  [[nodiscard]] Gtk::Label& heading() { return heading_; }

 private:
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL};
  DetailLogo logo_;
  Gtk::Label heading_;
};

}  // namespace kivo
