/*
 * Reports a chosen size to the parent while the child keeps at least its natural size, and cuts
 * what sticks out. The setters store the size or the anchors and queue a resize. The layout pass
 * then reads them twice: the size requests report the shown size, and the allocation places the
 * child. Drawing clips to whatever frame resulted.
 */
#include "runtime/toolkit/clip_bin.h"

#include <gtkmm/stylecontext.h>

#include <algorithm>

namespace kivo::runtime {

ClipBin::ClipBin() {
  set_has_window(false);
}

bool ClipBin::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The cut is made here rather than by a window of its own: a child window
  // leaves stale pixels behind when it shrinks under an overlay.
  cr->rectangle(0, 0, get_allocated_width(), get_allocated_height());
  // Clipping comes before both the background and the child, so neither paints outside the frame.
  cr->clip();
  get_style_context()->render_background(cr, 0, 0, get_allocated_width(), get_allocated_height());
  return Gtk::Bin::on_draw(cr);
}

void ClipBin::set_shown_size(int width, int height) {
  // An animation may set the same rounded size repeatedly; such calls cost no new layout.
  if (width == shown_width_ && height == shown_height_)
    return;
  shown_width_ = width;
  shown_height_ = height;
  queue_resize();
}

void ClipBin::set_anchor(Anchor horizontal, Anchor vertical) {
  horizontal_ = horizontal;
  vertical_ = vertical;
  queue_resize();
}

Gtk::SizeRequestMode ClipBin::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void ClipBin::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const auto* child = get_child(); child != nullptr && child->get_visible())
    child->get_preferred_width(minimum, natural);
  // A shown size of 0 replaces the child's answer too and collapses the axis; a negative one
  // leaves it.
  if (shown_width_ >= 0)
    minimum = natural = shown_width_;
}

void ClipBin::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const auto* child = get_child(); child != nullptr && child->get_visible())
    child->get_preferred_height(minimum, natural);
  if (shown_height_ >= 0)
    minimum = natural = shown_height_;
}

void ClipBin::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  get_preferred_height_vfunc(minimum, natural);
}

void ClipBin::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void ClipBin::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  auto* child = get_child();
  if (child == nullptr || !child->get_visible())
    return;
  int minimum = 0;
  int natural_width = 0;
  int natural_height = 0;
  child->get_preferred_width(minimum, natural_width);
  child->get_preferred_height(minimum, natural_height);
  // On an axis that is not cut the child fills the window, as in any bin.
  const int width =
      shown_width_ >= 0 ? std::max(natural_width, allocation.get_width()) : allocation.get_width();
  const int height = shown_height_ >= 0 ? std::max(natural_height, allocation.get_height())
                                        : allocation.get_height();
  // Child positions start from the bin's own x and y because a bin without a window shares its
  // parent's coordinates. With Anchor::end, a child 120 high in a frame 70 high moves by 70 - 120
  // = -50, so its top 50 pixels are cut.
  const int x =
      allocation.get_x() + (horizontal_ == Anchor::end ? allocation.get_width() - width : 0);
  const int y =
      allocation.get_y() + (vertical_ == Anchor::end ? allocation.get_height() - height : 0);
  Gtk::Allocation child_allocation(x, y, width, height);
  child->size_allocate(child_allocation);
}

}  // namespace kivo::runtime
