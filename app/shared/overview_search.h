#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/shared/utils.h"

namespace kivo {

// Search compares letters only: every character that is not an ASCII letter
// is dropped and the rest lower-cased, so "a&w 2" and "A & W Restaurant"
// compare as "aw" and "awrestaurant".
std::string normaliseSearchText(std::string_view text);

// The groups that a search leaves, in the groups' order. Entries are pointed
// to, not copied, so a keystroke over 10,000 entries stays cheap; the pointers
// stay valid while the searched groups live unchanged.
template <typename Type>
using SearchedGroups = std::vector<std::pair<Type, std::vector<const Business*>>>;

// The text an overview's search compares: a business's name, or the name of
// the one listing of a job listing entry. A business without a name has
// nothing to match, so it shows only while the search holds no letter.
std::string_view businessSearchName(const Business& business);
std::string_view listingSearchName(const Business& entry);

// Keeps the entries whose normalised name contains the normalised search text;
// groups left empty are removed. A text without letters keeps everything.
template <typename Type, typename NameOf>
SearchedGroups<Type> filterBySearch(
    const std::vector<std::pair<Type, std::vector<Business>>>& groups, std::string_view text,
    NameOf nameOf) {
  const std::string query = normaliseSearchText(text);
  SearchedGroups<Type> kept;
  kept.reserve(groups.size());
  std::string name;
  for (const auto& [type, entries] : groups) {
    std::vector<const Business*> matches;
    matches.reserve(query.empty() ? entries.size() : 0);
    for (const Business& entry : entries) {
      if (!query.empty()) {
        name = normaliseSearchText(nameOf(entry));
        if (name.find(query) == std::string::npos)
          continue;
      }
      matches.push_back(&entry);
    }
    if (!matches.empty())
      kept.emplace_back(type, std::move(matches));
  }
  return kept;
}

// Every entry of the searched groups in one list, group after group in the
// groups' order: what the export is handed.
template <typename Type>
std::vector<Business> entriesInOrder(const SearchedGroups<Type>& groups) {
  std::vector<Business> entries;
  for (const auto& group : groups)
    for (const Business* entry : group.second)
      entries.push_back(*entry);
  return entries;
}

}  // namespace kivo
