/*
 * Lays out, places and paints the offer mark. A widget gets the letter from offerMarkLetter,
 * offerMarkArea measures it to size the pill, and paintOfferMark draws both; the last two need the
 * same layout, or the letter may not fit its pill.
 */
#include "app/ui/offer_mark.h"

#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/ui/offer_colours.h"

namespace kivo {

char offerTypeLetter(OfferType offerType) {
  switch (offerType) {
    case OfferType::job:
      return 'J';
    case OfferType::internship:
      return 'I';
    case OfferType::apprenticeship:
      return 'A';
  }
  return 'J';
}

Glib::RefPtr<Pango::Layout> offerMarkLetter(Gtk::Widget& widget, OfferType offerType,
                                            const OfferMarkLook& look) {
  auto letter = widget.create_pango_layout(std::string(1, offerTypeLetter(offerType)));
  Pango::FontDescription font = widget.get_style_context()->get_font();
  // Absolute, so the letter's size does not follow the screen's font resolution.
  font.set_absolute_size(look.fontSize * PANGO_SCALE);
  font.set_weight(Pango::WEIGHT_MEDIUM);
  letter->set_font_description(font);
  return letter;
}

Gdk::Rectangle offerMarkArea(const Glib::RefPtr<Pango::Layout>& letter, const OfferMarkLook& look,
                             int logoX, int logoY, int logoSize) {
  int textWidth = 0;
  int textHeight = 0;
  letter->get_pixel_size(textWidth, textHeight);
  // The right edge is fixed and a wide letter grows the pill leftwards. With kLargeOfferMark and a
  // logo of 48 at (0, 3), a letter 10 wide gives max(24, 18) = 24 and x = 36; one 20 wide gives 28
  // and x = 32.
  const double width = std::max(look.height, textWidth + 2 * look.padding);
  return Gdk::Rectangle(static_cast<int>(std::lround(logoX + logoSize + look.right - width)),
                        static_cast<int>(std::lround(logoY - look.up)),
                        static_cast<int>(std::lround(width)), static_cast<int>(look.height));
}

void paintOfferMark(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::Rectangle& area,
                    OfferType offerType, const Glib::RefPtr<Pango::Layout>& letter) {
  const Rgb colour = getColorFromOfferType(offerType);
  const double radius = area.get_height() / 2.0;
  const double x = area.get_x();
  const double y = area.get_y();
  const double w = area.get_width();
  cr->save();
  // Keeps a line from an earlier point out of the shape. The right half circle runs down, the left
  // one up; cairo joins them along the bottom and close_path adds the top edge.
  cr->begin_new_sub_path();
  cr->arc(x + w - radius, y + radius, radius, -M_PI / 2, M_PI / 2);
  cr->arc(x + radius, y + radius, radius, M_PI / 2, 3 * M_PI / 2);
  cr->close_path();
  cr->set_source_rgb(colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
  cr->fill();
  int textWidth = 0;
  int textHeight = 0;
  letter->get_pixel_size(textWidth, textHeight);
  cr->set_source_rgb(1, 1, 1);
  cr->move_to(x + (w - textWidth) / 2, y + (area.get_height() - textHeight) / 2.0);
  letter->show_in_cairo_context(cr);
  cr->restore();
}

}  // namespace kivo
