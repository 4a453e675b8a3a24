#include "runtime/text/graphemes.h"

#include <glib.h>
#include <pango/pango.h>

#include <memory>
#include <vector>

namespace kivo::text {

namespace {

struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};

// Offsets (in bytes) where a grapheme cluster starts, after the first one; the
// end of the text counts as one. Their number is the number of graphemes.
std::vector<std::size_t> clusterEnds(std::string_view valid) {
  const glong length = g_utf8_strlen(valid.data(), static_cast<gssize>(valid.size()));
  std::vector<PangoLogAttr> attrs(static_cast<std::size_t>(length) + 1);
  pango_get_log_attrs(valid.data(), static_cast<int>(valid.size()), -1,
                      pango_language_get_default(), attrs.data(), static_cast<int>(attrs.size()));
  std::vector<std::size_t> ends;
  const char* at = valid.data();
  for (glong i = 1; i <= length; ++i) {
    at = g_utf8_next_char(at);
    if (attrs[static_cast<std::size_t>(i)].is_cursor_position || i == length)
      ends.push_back(static_cast<std::size_t>(at - valid.data()));
  }
  return ends;
}

// Bad bytes become U+FFFD, one per byte, so they count as one character each.
std::string validated(std::string_view utf8) {
  if (g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr))
    return std::string(utf8);
  std::unique_ptr<gchar, GFreeDeleter> valid(
      g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size())));
  return std::string(valid.get());
}

}  // namespace

std::size_t countGraphemes(std::string_view utf8) {
  if (utf8.empty())
    return 0;
  return clusterEnds(validated(utf8)).size();
}

std::string_view fittingInsertion(std::string_view before, std::string_view inserted,
                                  std::string_view after, std::size_t maxGraphemes) {
  auto total = [&](std::string_view part) {
    std::string whole;
    whole.reserve(before.size() + part.size() + after.size());
    whole.append(before).append(part).append(after);
    return countGraphemes(whole);
  };
  if (total(inserted) <= maxGraphemes)
    return inserted;
  if (!g_utf8_validate(inserted.data(), static_cast<gssize>(inserted.size()), nullptr))
    return {};
  // Adding characters never lowers the count, so the longest fitting start is
  // found by halving over the cluster ends of the inserted text (a paste can be
  // long; each try counts the whole text once).
  const std::vector<std::size_t> ends = clusterEnds(inserted);
  std::size_t fits = 0;
  std::size_t low = 0;
  std::size_t high = ends.size();
  while (low < high) {
    const std::size_t middle = low + (high - low + 1) / 2;
    if (total(inserted.substr(0, ends[middle - 1])) <= maxGraphemes) {
      fits = ends[middle - 1];
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return inserted.substr(0, fits);
}

}  // namespace kivo::text
