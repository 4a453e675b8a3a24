#include "app/core/overview_search.h"

#include "app/core/datasheet_rows.h"

namespace kivo {

std::string normaliseSearchText(std::string_view text) {
  std::string letters;
  letters.reserve(text.size());
  // Byte by byte on purpose: UTF-8 sequences never hold ASCII letter bytes,
  // so non-ASCII characters drop out whole.
  for (const char c : text) {
    if (c >= 'A' && c <= 'Z')
      letters.push_back(static_cast<char>(c - 'A' + 'a'));
    else if (c >= 'a' && c <= 'z')
      letters.push_back(c);
  }
  return letters;
}

std::string_view businessSearchName(const Business& business) {
  return business.name ? std::string_view(*business.name) : std::string_view();
}

std::string_view listingSearchName(const Business& entry) {
  if (!entry.listings || entry.listings->empty())
    return {};
  return entry.listings->front().name;
}

std::string searchCountText(std::size_t count, CountWording noun) {
  if (count == 0)
    return "No " + std::string(noun.many);
  return groupedNumber(count) + " " + std::string(count == 1 ? noun.one : noun.many);
}

}  // namespace kivo
