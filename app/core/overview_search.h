#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/records.h"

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

// The loaded groups with the normalised name of every entry, made once when
// the groups arrive, so that a keystroke over 20,000 entries only compares.
// It points into the groups: they must outlive it unchanged.
template <typename Type>
class SearchIndex {
 public:
  using Groups = std::vector<std::pair<Type, std::vector<Business>>>;
  using NameOf = std::string_view (*)(const Business&);

  SearchIndex(const Groups& groups, NameOf nameOf) : groups_(&groups) {
    names_.reserve(groups.size());
    for (const auto& group : groups) {
      std::vector<std::string>& names = names_.emplace_back();
      names.reserve(group.second.size());
      for (const Business& entry : group.second)
        names.push_back(normaliseSearchText(nameOf(entry)));
    }
  }

  // Keeps the entries whose normalised name contains the normalised search
  // text; groups left empty are removed. A text without letters keeps
  // everything.
  [[nodiscard]] SearchedGroups<Type> filterBySearch(std::string_view text) const {
    const std::string query = normaliseSearchText(text);
    SearchedGroups<Type> kept;
    kept.reserve(groups_->size());
    for (std::size_t g = 0; g < groups_->size(); ++g) {
      const auto& [type, entries] = (*groups_)[g];
      std::vector<const Business*> matches;
      matches.reserve(query.empty() ? entries.size() : 0);
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (query.empty() || names_[g][i].find(query) != std::string::npos)
          matches.push_back(&entries[i]);
      if (!matches.empty())
        kept.emplace_back(type, std::move(matches));
    }
    return kept;
  }

 private:
  const Groups* groups_;
  std::vector<std::vector<std::string>> names_;
};

// The same search on groups that are searched once.
template <typename Type>
SearchedGroups<Type> filterBySearch(
    const std::vector<std::pair<Type, std::vector<Business>>>& groups, std::string_view text,
    typename SearchIndex<Type>::NameOf nameOf) {
  return SearchIndex<Type>(groups, nameOf).filterBySearch(text);
}

// How many entries a search left, as a screen reader says it when the typing
// pauses: "No businesses", "1 business", "1,200 businesses".
struct CountWording {
  std::string_view one;
  std::string_view many;
};
std::string searchCountText(std::size_t count, CountWording noun);

template <typename Type>
std::size_t entryCount(const SearchedGroups<Type>& groups) {
  std::size_t count = 0;
  for (const auto& group : groups)
    count += group.second.size();
  return count;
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
