#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/widget.h>
#include <sigc++/slot.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/toolkit/dialog.h"
#include "runtime/toolkit/icon_button.h"

namespace kivo {

// One row of chips of the filter dialog: a value per chip, in the order of
// its enumeration, and the chosen ones as positions in the order they were
// chosen (the order they are sent in).
struct FilterChips {
  std::string title;  // empty: the chips stand alone
  std::vector<std::string> labels;
  std::vector<int> chosen;
};

template <typename T, std::size_t N, typename LabelOf>
FilterChips filterChips(std::string title, const std::array<T, N>& values, LabelOf labelOf,
                        const std::vector<T>& chosen) {
  FilterChips chips{std::move(title), {}, {}};
  for (const T value : values)
    chips.labels.emplace_back(labelOf(value));
  for (const T value : chosen)
    for (std::size_t i = 0; i < N; ++i)
      if (values[i] == value)
        chips.chosen.push_back(static_cast<int>(i));
  return chips;
}

template <typename T, std::size_t N>
std::vector<T> chosenValues(const std::array<T, N>& values, const FilterChips& chips) {
  std::vector<T> chosen;
  for (const int index : chips.chosen)
    chosen.push_back(values[static_cast<std::size_t>(index)]);
  return chosen;
}

// The "Filter Options" dialog of both overviews. It works on copies of the
// chips: "Apply" hands them to `apply`, "Reset" calls `reset`, "Cancel" and a
// click beside the dialog drop them. Both are tracked on `anchor`: once it is
// gone, the buttons only close the dialog.
runtime::Dialog* showFilterDialog(Gtk::Widget& anchor, std::vector<FilterChips> groups,
                                  sigc::slot<void(const std::vector<FilterChips>&)> apply,
                                  const sigc::slot<void()>& reset);

// The filter button at the end of the search field: the filter symbol, in
// the primary colour while filters that it shows are applied.
class FilterIconButton : public runtime::IconButton {
 public:
  FilterIconButton();
  void setHighlighted(bool highlighted);
  [[nodiscard]] bool highlighted() const { return highlighted_; }

 private:
  bool highlighted_ = false;
};

}  // namespace kivo
