#include "app/core/text_trim.h"

#include <glib.h>

namespace kivo {

namespace {

bool isWhiteSpace(gunichar c) {
  // GLib's test leaves out the next-line control and the byte order mark, which
  // editors and pasted text bring along as often as the others.
  return g_unichar_isspace(c) || c == 0x85 || c == 0xFEFF;
}

}  // namespace

std::string trimWhiteSpace(std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (!g_utf8_validate(begin, static_cast<gssize>(text.size()), nullptr))
    return std::string(text);
  while (begin < end && isWhiteSpace(g_utf8_get_char(begin)))
    begin = g_utf8_next_char(begin);
  while (end > begin) {
    const char* last = g_utf8_prev_char(end);
    if (!isWhiteSpace(g_utf8_get_char(last)))
      break;
    end = last;
  }
  return std::string(begin, end);
}

}  // namespace kivo
