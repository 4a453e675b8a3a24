#pragma once

#include <cairomm/context.h>
#include <gdkmm/rectangle.h>
#include <gtkmm/widget.h>
#include <pangomm/layout.h>

#include "app/core/records.h"

namespace kivo {

// The offer mark on a logo's top-right corner: a pill with the offer type's
// letter in white on the offer type's colour. Its right edge lies `right`
// beyond the logo's right edge and its top `up` above the logo's top.
struct OfferMarkLook {
  double height;
  double fontSize;
  double padding;  // beside the letter; the pill is never narrower than high
  double right;
  double up;
};

// The look of tiles and of the job listing screen.
inline constexpr OfferMarkLook kLargeOfferMark{
    .height = 24, .fontSize = 16, .padding = 4, .right = 12, .up = 3};

// The letter of an offer type's mark.
char offerTypeLetter(OfferType offerType);

// The mark's letter laid out in `widget`'s font family at the look's size.
// Widgets keep it until their style changes: they are drawn on every frame.
Glib::RefPtr<Pango::Layout> offerMarkLetter(Gtk::Widget& widget, OfferType offerType,
                                            const OfferMarkLook& look);

// Where the mark lies for a logo box `logoSize` wide whose top-left corner is
// at (logoX, logoY).
Gdk::Rectangle offerMarkArea(const Glib::RefPtr<Pango::Layout>& letter, const OfferMarkLook& look,
                             int logoX, int logoY, int logoSize);

void paintOfferMark(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::Rectangle& area,
                    OfferType offerType, const Glib::RefPtr<Pango::Layout>& letter);

}  // namespace kivo
