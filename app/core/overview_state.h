#pragma once

#include <algorithm>
#include <optional>
#include <vector>

namespace kivo {

// Filters are insertion-ordered sets of enumeration values: the order the
// user chose them in is the order they are sent in.
template <typename T>
void toggleFilter(std::vector<T>& filters, T value) {
  const auto found = std::find(filters.begin(), filters.end(), value);
  if (found == filters.end())
    filters.push_back(value);
  else
    filters.erase(found);
}

template <typename T>
bool hasFilter(const std::vector<T>& filters, T value) {
  return std::find(filters.begin(), filters.end(), value) != filters.end();
}

// Keeps a second Retry from starting a second request while the first runs.
// The guard is released once the repeated request has been handed over, so a
// later failure can be retried again.
class RetryGuard {
 public:
  // True when the press may start a request; the guard is then held.
  bool begin() {
    if (isRetrying_)
      return false;
    isRetrying_ = true;
    return true;
  }
  void release() { isRetrying_ = false; }

 private:
  bool isRetrying_ = false;
};

// Whether the floating add button shows its label: hidden while the user
// scrolls towards the list's end, back while they scroll towards its start.
// Moves of 10 pixels or less between two notifications change nothing, and
// neither do the moves that new content makes (a search or a new result that
// shortens a scrolled list pulls the offset back without the user).
class AddLabelTracker {
 public:
  static constexpr double kThreshold = 10;

  // The list's content is being replaced: until it has been laid out
  // (`contentSettled`), each offset is taken as the new starting point rather
  // than as a move. Content that leaves the offset where it was sends none.
  void contentChanged() { contentChanged_ = true; }
  void contentSettled() { contentChanged_ = false; }

  // Returns true when `showAddLabel` was set (the page then redraws).
  bool scrolledTo(double offset) {
    const double d =
        offset > lastScrollOffset_ ? offset - lastScrollOffset_ : lastScrollOffset_ - offset;
    const bool towardsStart = offset < lastScrollOffset_;
    lastScrollOffset_ = offset;
    if (contentChanged_)
      return false;
    if (d <= kThreshold)
      return false;
    showAddLabel_ = towardsStart;
    return true;
  }
  [[nodiscard]] bool showAddLabel() const { return showAddLabel_; }

 private:
  double lastScrollOffset_ = 0;
  bool showAddLabel_ = true;
  bool contentChanged_ = false;
};

}  // namespace kivo
