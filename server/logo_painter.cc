/*
 * Makes a logo in two independent steps: initialsOf reduces a name to at most two characters, and
 * paintLogo draws such a text on a coloured tile and returns the encoded PNG in memory.
 */
#include "server/logo_painter.h"

#include <cairo.h>
#include <glib.h>

#include <numbers>
#include <stdexcept>

namespace kivo::server {

std::string initialsOf(const std::string& name) {
  std::string initials;
  bool atWordStart = true;
  int taken = 0;
  // Steps by whole UTF-8 characters, so the name must be valid UTF-8. Only a space starts a new
  // word; punctuation changes nothing, so "O'Neil" gives "O", and a name without letters or digits
  // gives "".
  for (const char* p = name.c_str(); *p != '\0' && taken < 2; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (g_unichar_isalnum(c)) {
      if (atWordStart) {
        char buffer[6];
        // g_unichar_to_utf8 writes no terminator, so its returned length bounds the append.
        initials.append(buffer, g_unichar_to_utf8(g_unichar_toupper(c), buffer));
        ++taken;
      }
      atWordStart = false;
    } else if (g_unichar_isspace(c)) {
      atWordStart = true;
    }
  }
  return initials;
}

std::string paintLogo(const std::string& initials, unsigned colour, int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  double s = size;
  double r = s * 0.18;
  // Each arc is a quarter circle at one corner; cairo joins it to the previous one with a straight
  // line, which forms the sides.
  cairo_new_sub_path(cr);
  cairo_arc(cr, s - r, r, r, -std::numbers::pi / 2, 0);
  cairo_arc(cr, s - r, s - r, r, 0, std::numbers::pi / 2);
  cairo_arc(cr, r, s - r, r, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(cr, r, r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
  cairo_close_path(cr);
  // 0x336699 splits into 51, 102 and 153, giving 0.2, 0.4 and 0.6.
  cairo_set_source_rgb(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                       (colour & 0xFF) / 255.0);
  cairo_fill(cr);

  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, s * 0.42);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, initials.c_str(), &extents);
  // Centres the inked box, not the text origin, hence the bearings. With s 128, width 60 and
  // x_bearing 4, the origin is 30 and the ink runs from 34 to 94.
  cairo_move_to(cr, (s - extents.width) / 2 - extents.x_bearing,
                (s - extents.height) / 2 - extents.y_bearing);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_show_text(cr, initials.c_str());
  cairo_destroy(cr);

  std::string png;
  // Cairo hands over the PNG in pieces, which the callback appends in turn.
  auto status = cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  // Released before the status check, so the throw below leaks nothing.
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot encode a logo");
  }
  return png;
}

}  // namespace kivo::server
