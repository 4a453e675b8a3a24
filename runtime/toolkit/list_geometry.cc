/*
 * Turns item counts, a width and row or tile sizes into content positions, and answers which items
 * a scroll span covers, where an item lies and which one is next to it. The setters end by
 * recomputing `tops_`, the running sum of header and body heights, which the queries then read.
 * Measured rows also keep a Fenwick tree per section, so updating one row in it or finding the row
 * at a y takes logarithmic time. The free functions hold the scroll arithmetic and keep no state.
 */
#include "runtime/toolkit/list_geometry.h"

#include <algorithm>
#include <cmath>

namespace kivo::runtime {

// With the default spec a width of 1000 gives ceil(1000 / 404) = 3 columns of (1000 - 8) / 3 =
// 330.67. A zero or negative width still gives one column, of width 0, so callers can divide by
// the count.
GridColumns grid_columns(double inner_width, const GridSpec& spec) {
  const double width = std::max(0.0, inner_width);
  const int count =
      std::max(1, static_cast<int>(std::ceil(width / (spec.max_tile_width + spec.gap))));
  return {count, std::max(0.0, (width - spec.gap * (count - 1)) / count)};
}

// With an extent of 200 and a pinned height of 56, offset 50 gives 150 and offset 180 gives 56.
// The outer min keeps the line at the extent for a negative offset.
double pinned_line(double offset, double top_extent, double pinned_height) {
  return std::min(top_extent, std::max(pinned_height, top_extent - offset));
}

double sticky_header_y(double section_top, double section_bottom, double header_height,
                       double offset, double pinned_line_y) {
  return std::min(std::max(section_top - offset, pinned_line_y),
                  section_bottom - offset - header_height);
}

double offset_to_reveal(double offset, double top, double bottom, double viewport_height,
                        double top_extent, double pinned_height, double covered) {
  const double line = pinned_line(offset, top_extent, pinned_height);
  const bool top_visible = top >= offset + line + covered;
  if (top_visible && bottom <= offset + viewport_height)
    return offset;

  // The largest offset at which `top` is still below the pinned line and the
  // sticky header. While the top bar is not fully collapsed the line moves
  // with the content, so any offset up to the collapse point shows it.
  const double collapse = std::max(0.0, top_extent - pinned_height);
  // Once the bar is collapsed, `top` shows at top - offset, which must be at least pinned_height +
  // covered; solved for the offset, this is the limit.
  double top_limit = top - pinned_height - covered;
  if (top_limit < collapse)
    top_limit = top >= top_extent + covered ? collapse : 0;

  if (!top_visible)
    return std::max(0.0, top_limit);
  // Scrolls just far enough to show the bottom, but not past the point where the top would be
  // hidden. The end of the content is not known here, so the result is not clamped to it.
  return std::max(0.0, std::min(bottom - viewport_height, top_limit));
}

// ---- RowHeights ----------------------------------------------------------

void ListGeometry::RowHeights::reset(int count, double estimate) {
  heights_.assign(count, estimate);
  // The tree counts from 1 and slot 0 stays unused, hence the extra element.
  tree_.assign(count + 1, 0.0);
  // Linear build of the Fenwick tree.
  for (int i = 1; i <= count; ++i) {
    tree_[i] += estimate;
    // Slot i sums the i & -i rows that end at row i - 1: slot 6 holds rows 4 and 5, and its parent
    // is 6 + 2 = 8. Children come before their parent, so a slot is complete when it is passed on.
    const int parent = i + (i & -i);
    if (parent <= count)
      tree_[parent] += tree_[i];
  }
  total_ = estimate * count;
}

double ListGeometry::RowHeights::before(int index) const {
  double sum = 0;
  // Clearing the lowest set bit moves to the slot just before the rows already summed: index 6
  // adds slot 6 (rows 4 and 5), then slot 4 (rows 0 to 3).
  for (int i = index; i > 0; i -= i & -i)
    sum += tree_[i];
  return sum;
}

int ListGeometry::RowHeights::row_at(double y) const {
  const int count = static_cast<int>(heights_.size());
  int position = 0;
  int step = 1;
  while (step * 2 <= count)
    step *= 2;
  for (; step > 0; step /= 2) {
    const int next = position + step;
    // Skips a whole block of rows when it ends at or before y, so a y on a boundary belongs to the
    // lower row. Five rows of 72 with y = 150: slot 4 (288) is too far, slot 2 (144) is taken,
    // leaving 6, and slot 3 (72) is too far, which gives row 2.
    if (next <= count && tree_[next] <= y) {
      position = next;
      y -= tree_[next];
    }
  }
  // A y past the end gives the last row; without rows the result is -1, so callers skip empty
  // sections first.
  return std::min(position, count - 1);
}

void ListGeometry::RowHeights::set(int index, double height) {
  const double delta = height - heights_[index];
  heights_[index] = height;
  // Visits just the slots that include this row: with 8 rows, index 4 updates slots 5, 6 and 8.
  for (int i = index + 1; i < static_cast<int>(tree_.size()); i += i & -i)
    tree_[i] += delta;
  total_ += delta;
}

// ---- ListGeometry ----------------------------------------------------------

void ListGeometry::set_grid(const GridSpec& spec) {
  // Row data from an earlier measuring mode may stay behind, but it goes unread while a grid is
  // set, and set_rows() rebuilds it.
  grid_ = spec;
  update_offsets();
}

void ListGeometry::set_rows(double row_height, double estimate) {
  // Must come before rebuild_rows(), since measures_rows() is false as long as a grid is set.
  grid_.reset();
  row_height_ = row_height;
  estimate_ = estimate;
  rebuild_rows();
}

void ListGeometry::set_width(double width) {
  // Keeps the measured heights when the same width is set again.
  if (width == width_)
    return;
  width_ = width;
  // Measured rows depend on the width they were measured at.
  if (measures_rows())
    rebuild_rows();
  else
    update_offsets();
}

void ListGeometry::set_top_extent(double extent) {
  top_extent_ = extent;
  update_offsets();
}

void ListGeometry::set_header_height(double height) {
  header_height_ = height;
  update_offsets();
}

void ListGeometry::set_sections(std::vector<int> item_counts) {
  sections_.clear();
  sections_.resize(item_counts.size());
  // A negative count becomes an empty section, so section numbers still match the caller's list.
  // Measured heights are lost here even for sections whose count is unchanged.
  for (std::size_t i = 0; i < item_counts.size(); ++i)
    sections_[i].count = std::max(0, item_counts[i]);
  rebuild_rows();
}

void ListGeometry::rebuild_rows() {
  for (Section& section : sections_) {
    if (measures_rows()) {
      section.rows.reset(section.count, estimate_);
      section.measured.assign(section.count, false);
    } else {
      section.rows.reset(0, 0);
      section.measured.clear();
    }
  }
  update_offsets();
}

int ListGeometry::item_count(int section) const {
  return sections_[section].count;
}

GridColumns ListGeometry::columns() const {
  if (!grid_)
    return {1, width_};
  return grid_columns(width_ - 2 * grid_->padding, *grid_);
}

int ListGeometry::rows_in(int count) const {
  const int per_row = columns().count;
  // Division rounded up: 7 items in 3 columns take 3 rows, and 0 items take none.
  return (count + per_row - 1) / per_row;
}

double ListGeometry::body_height(const Section& section) const {
  // An empty section gets no padding either, only its header band; this also avoids counting -1
  // gaps below.
  if (section.count == 0)
    return 0;
  if (grid_) {
    const int rows = rows_in(section.count);
    // Seven items in 3 columns with the default spec: 2 * 4 + 3 * 250 + 2 * 4 = 766.
    return 2 * grid_->padding + rows * grid_->tile_height + (rows - 1) * grid_->gap;
  }
  if (measures_rows())
    return section.rows.total();
  return section.count * row_height_;
}

void ListGeometry::update_offsets() {
  // One entry more than there are sections, so that section i spans tops_[i] to tops_[i + 1], the
  // last one included.
  tops_.assign(sections_.size() + 1, top_extent_);
  for (std::size_t i = 0; i < sections_.size(); ++i)
    tops_[i + 1] = tops_[i] + header_height_ + body_height(sections_[i]);
}

double ListGeometry::total_height() const {
  return tops_.empty() ? top_extent_ : tops_.back();
}

double ListGeometry::section_top(int section) const {
  return tops_[section];
}

double ListGeometry::section_bottom(int section) const {
  return tops_[section + 1];
}

// The position is not checked; it must satisfy contains().
Rect ListGeometry::item_rect(ItemPosition position) const {
  const double body_top = tops_[position.section] + header_height_;
  if (grid_) {
    const GridColumns cols = columns();
    const int row = position.index / cols.count;
    const int column = position.index % cols.count;
    return {grid_->padding + column * (cols.tile_width + grid_->gap),
            body_top + grid_->padding + row * (grid_->tile_height + grid_->gap), cols.tile_width,
            grid_->tile_height};
  }
  if (measures_rows()) {
    const RowHeights& rows = sections_[position.section].rows;
    return {0, body_top + rows.before(position.index), width_, rows.height(position.index)};
  }
  return {0, body_top + position.index * row_height_, width_, row_height_};
}

std::vector<int> ListGeometry::sections_between(double top, double bottom) const {
  std::vector<int> result;
  // Sections are few; the first one ending below `top` is found by bisection.
  auto first = std::upper_bound(tops_.begin() + 1, tops_.end(), top);
  // `it` is a section's end and `it - 1` its top. A section ending exactly at `top` or starting
  // exactly at `bottom` is left out.
  for (auto it = first; it != tops_.end() && *(it - 1) < bottom; ++it)
    result.push_back(static_cast<int>(it - tops_.begin()) - 1);
  return result;
}

std::vector<ListGeometry::ItemRange> ListGeometry::items_between(double top, double bottom) const {
  std::vector<ItemRange> result;
  for (int s : sections_between(top, bottom)) {
    const Section& section = sections_[s];
    if (section.count == 0)
      continue;
    const double body_top = tops_[s] + header_height_;
    ItemRange range{s, 0, 0};
    if (measures_rows()) {
      const double a = top - body_top;
      const double b = bottom - body_top;
      // The span touches only the header, or starts below the last row.
      if (b <= 0 || a >= section.rows.total())
        continue;
      range.first = a <= 0 ? 0 : section.rows.row_at(a);
      if (b >= section.rows.total()) {
        range.end = section.count;
      } else {
        const int last = section.rows.row_at(b);
        // A row that starts exactly at b is outside the span: with rows of 72 and b = 144,
        // row_at() gives 2 and the end stays 2.
        range.end = section.rows.before(last) < b ? last + 1 : last;
      }
    } else {
      const double pad = grid_ ? grid_->padding : 0;
      const double pitch = grid_ ? grid_->tile_height + grid_->gap : row_height_;
      const double height = grid_ ? grid_->tile_height : row_height_;
      const int per_row = grid_ ? columns().count : 1;
      const int rows = rows_in(section.count);
      const double a = top - (body_top + pad);
      const double b = bottom - (body_top + pad);
      if (pitch <= 0)
        continue;
      // The first row whose bottom edge lies below a. With tiles of 250 and a pitch of 254, a =
      // 100 gives row 0, while 250 or 252, in the gap, gives row 1.
      const int first_row = std::max(0, static_cast<int>(std::floor((a - height) / pitch)) + 1);
      // Counts the rows starting above b: 254 gives 1 and 255 gives 2.
      const int end_row = std::clamp(static_cast<int>(std::ceil(b / pitch)), 0, rows);
      range.first = first_row * per_row;
      range.end = std::min(section.count, end_row * per_row);
    }
    // Drops spans that cover only a header, padding or a gap.
    if (range.first < range.end)
      result.push_back(range);
  }
  return result;
}

bool ListGeometry::is_measured(ItemPosition position) const {
  return !measures_rows() || sections_[position.section].measured[position.index];
}

double ListGeometry::set_measured_height(ItemPosition position, double height) {
  if (!measures_rows())
    return 0;
  Section& section = sections_[position.section];
  const double delta = height - section.rows.height(position.index);
  // Set even when the height equals the estimate, so is_measured() holds from now on.
  section.measured[position.index] = true;
  if (delta != 0) {
    section.rows.set(position.index, height);
    // Moves the later section tops and the end by the difference instead of summing everything
    // again; this section's own top stays.
    for (std::size_t i = position.section + 1; i < tops_.size(); ++i)
      tops_[i] += delta;
  }
  return delta;
}

bool ListGeometry::contains(ItemPosition position) const {
  return position.section >= 0 && position.section < section_count() && position.index >= 0 &&
         position.index < sections_[position.section].count;
}

std::optional<ItemPosition> ListGeometry::step(ItemPosition from, int delta) const {
  ItemPosition at = from;
  at.index += delta;
  // Passes over empty sections. What is left of a larger delta is not carried across a section's
  // end: the step lands on the next section's first item, or the previous one's last.
  while (at.section >= 0 && at.section < section_count()) {
    if (at.index >= 0 && at.index < sections_[at.section].count)
      return at;
    if (delta > 0) {
      ++at.section;
      at.index = 0;
    } else {
      --at.section;
      if (at.section >= 0)
        at.index = sections_[at.section].count - 1;
    }
  }
  return std::nullopt;
}

std::optional<ItemPosition> ListGeometry::neighbour(ItemPosition from, Direction direction) const {
  if (!contains(from))
    return std::nullopt;
  if (!grid_) {
    switch (direction) {
      case Direction::up:
        return step(from, -1);
      case Direction::down:
        return step(from, 1);
      default:
        return std::nullopt;
    }
  }
  const int per_row = columns().count;
  const int count = sections_[from.section].count;
  const int column = from.index % per_row;
  switch (direction) {
    // Left and right follow reading order, so they wrap between rows and sections.
    case Direction::left:
      return step(from, -1);
    case Direction::right:
      return step(from, 1);
    case Direction::down: {
      if (from.index + per_row < count)
        return ItemPosition{from.section, from.index + per_row};
      // Below a short last row: its last item; from the last row: the next section.
      if (from.index / per_row < rows_in(count) - 1)
        return ItemPosition{from.section, count - 1};
      for (int s = from.section + 1; s < section_count(); ++s)
        if (sections_[s].count > 0)
          return ItemPosition{s, std::min(column, sections_[s].count - 1)};
      return std::nullopt;
    }
    case Direction::up: {
      if (from.index >= per_row)
        return ItemPosition{from.section, from.index - per_row};
      // Enters the last row of the nearest filled section above, in the same column if it reaches
      // that far: 7 items in 3 columns, from column 2, give min(2 * 3 + 2, 6) = 6.
      for (int s = from.section - 1; s >= 0; --s) {
        const int n = sections_[s].count;
        if (n > 0)
          return ItemPosition{s, std::min((rows_in(n) - 1) * per_row + column, n - 1)};
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace kivo::runtime
