/*
 * Caps the width of a single child in both halves of GTK's size negotiation: measuring limits the
 * natural width and asks for the height at no more than the cap, and allocation applies the cap
 * again. A missing or hidden child makes the bin request nothing.
 */
#include "runtime/toolkit/max_width_bin.h"

#include <algorithm>

namespace kivo::runtime {

MaxWidthBin::MaxWidthBin(int max_width) : max_width_(max_width) {
  set_has_window(false);
}

Gtk::SizeRequestMode MaxWidthBin::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void MaxWidthBin::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = 0;
  natural = 0;
  if (const auto* child = get_child(); child && child->get_visible()) {
    child->get_preferred_width(minimum, natural);
    // With a cap of 600, a child of minimum 200 and natural 900 reports 600; a minimum of 700
    // beats the cap, since natural may not be below minimum.
    natural = std::max(minimum, std::min(natural, max_width_));
  }
}

void MaxWidthBin::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                       int& natural) const {
  minimum = 0;
  natural = 0;
  if (const auto* child = get_child(); child && child->get_visible())
    child->get_preferred_height_for_width(std::min(width, max_width_), minimum, natural);
}

void MaxWidthBin::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int min_width = 0;
  int natural_width = 0;
  get_preferred_width_vfunc(min_width, natural_width);
  get_preferred_height_for_width_vfunc(natural_width, minimum, natural);
}

void MaxWidthBin::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  auto* child = get_child();
  if (child == nullptr || !child->get_visible())
    return;
  int child_min = 0;
  int child_natural = 0;
  child->get_preferred_width(child_min, child_natural);
  const int width = std::max(child_min, std::min(allocation.get_width(), max_width_));
  // A child 600 wide in 1000 starts 200 in; one wider than the allocation starts at its left edge.
  Gtk::Allocation inner(allocation.get_x() + std::max(0, (allocation.get_width() - width) / 2),
                        allocation.get_y(), width, allocation.get_height());
  child->size_allocate(inner);
}

}  // namespace kivo::runtime
