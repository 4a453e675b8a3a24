#pragma once

#include <optional>
#include <vector>

namespace kivo::runtime {

// Geometry of a sectioned list, free of any widget so that it can be checked
// without a display. Content coordinates start at the top of the scroll view:
// first the top bar's full height ("top extent"), then the sections one after
// another, each a header band followed by its body of items.

// A grid of equal tiles that aims at tiles no wider than the maximum.
struct GridSpec {
  double max_tile_width = 400;
  double tile_height = 250;
  double gap = 4;      // between tiles, across and down
  double padding = 4;  // around the grid
};

struct GridColumns {
  int count = 1;
  double tile_width = 0;
};

// max(1, ceil(W / (max tile width + gap))) columns sharing the width W inside
// the grid's padding, gaps between them.
GridColumns grid_columns(double inner_width, const GridSpec& spec);

struct ItemPosition {
  int section = 0;
  int index = 0;
  // clang-tidy 14 reads the 0 the defaulted comparison compares with as a pointer.
  // NOLINTNEXTLINE(modernize-use-nullptr)
  friend auto operator<=>(const ItemPosition&, const ItemPosition&) = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  [[nodiscard]] double bottom() const { return y + height; }
};

// Where the list's visible area begins, in viewport coordinates, at scroll
// offset `offset`: the bottom of the top bar, which scrolls up until only its
// pinned height is left.
double pinned_line(double offset, double top_extent, double pinned_height);

// Viewport y of a section's sticky header: at its place in the content, but
// never above the pinned line while the section is in view, and pushed up by
// the next section's header (it leaves with the section's last pixel).
double sticky_header_y(double section_top, double section_bottom, double header_height,
                       double offset, double pinned_line_y);

// The offset that shows a content span [top, bottom) whole below the pinned
// line plus `covered` (the sticky header over it), or `offset` when it is
// already in view. The top wins when the span is taller than the view.
double offset_to_reveal(double offset, double top, double bottom, double viewport_height,
                        double top_extent, double pinned_height, double covered);

// Sections of items laid out in a grid or in rows. Rows have one fixed height
// or are measured one by one as they are shown; rows not measured yet count
// with an estimate, so the total height is known without building any row.
class ListGeometry {
 public:
  enum class Direction { left, right, up, down };

  struct ItemRange {
    int section = 0;
    int first = 0;  // first item index
    int end = 0;    // one past the last
  };

  void set_grid(const GridSpec& spec);
  // A row height of 0 measures each row; `estimate` stands in until then.
  void set_rows(double row_height, double estimate = 72);
  void set_width(double width);
  void set_top_extent(double extent);
  void set_header_height(double height);
  void set_sections(std::vector<int> item_counts);

  [[nodiscard]] bool is_grid() const { return grid_.has_value(); }
  [[nodiscard]] bool measures_rows() const { return !grid_ && row_height_ <= 0; }
  [[nodiscard]] double width() const { return width_; }
  [[nodiscard]] double top_extent() const { return top_extent_; }
  [[nodiscard]] double header_height() const { return header_height_; }
  // Space around the items of a section (the grid's padding).
  [[nodiscard]] double padding() const { return grid_ ? grid_->padding : 0; }
  [[nodiscard]] int section_count() const { return static_cast<int>(sections_.size()); }
  [[nodiscard]] int item_count(int section) const;
  [[nodiscard]] GridColumns columns() const;

  [[nodiscard]] double total_height() const;
  [[nodiscard]] double section_top(int section) const;
  [[nodiscard]] double section_bottom(int section) const;
  [[nodiscard]] Rect item_rect(ItemPosition position) const;

  // Items overlapping the content span [top, bottom), section by section.
  [[nodiscard]] std::vector<ItemRange> items_between(double top, double bottom) const;
  // Sections overlapping the content span [top, bottom).
  [[nodiscard]] std::vector<int> sections_between(double top, double bottom) const;

  [[nodiscard]] bool is_measured(ItemPosition position) const;
  // Records a measured row height; returns by how much the content below grew.
  double set_measured_height(ItemPosition position, double height);

  // The neighbour in a direction: across the grid's columns and rows, from a
  // section's end into the next one; none past the first or last item.
  [[nodiscard]] std::optional<ItemPosition> neighbour(ItemPosition from, Direction direction) const;
  // The next or previous item in reading order.
  [[nodiscard]] std::optional<ItemPosition> step(ItemPosition from, int delta) const;
  [[nodiscard]] bool contains(ItemPosition position) const;

 private:
  // Prefix sums over one section's row heights, updated as rows get measured.
  class RowHeights {
   public:
    void reset(int count, double estimate);
    [[nodiscard]] double before(int index) const;  // sum of rows [0, index)
    [[nodiscard]] double height(int index) const { return heights_[index]; }
    [[nodiscard]] double total() const { return total_; }
    // The row containing offset y (0 <= y < total), by the prefix sums.
    [[nodiscard]] int row_at(double y) const;
    void set(int index, double height);

   private:
    std::vector<double> heights_;
    std::vector<double> tree_;  // Fenwick tree of heights_
    double total_ = 0;
  };

  struct Section {
    int count = 0;
    RowHeights rows;             // measured rows only
    std::vector<bool> measured;  // measured rows only
  };

  [[nodiscard]] double body_height(const Section& section) const;
  [[nodiscard]] int rows_in(int count) const;
  void rebuild_rows();
  void update_offsets();

  std::optional<GridSpec> grid_{GridSpec{}};
  double row_height_ = 72;
  double estimate_ = 72;
  double width_ = 0;
  double top_extent_ = 0;
  double header_height_ = 55;
  std::vector<Section> sections_;
  std::vector<double> tops_;  // content y of each section's header, plus the end
};

}  // namespace kivo::runtime
