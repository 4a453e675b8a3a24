/*
 * Gives GTK the sizes and child positions of a row-wrapping container. The measuring calls and the
 * allocation both go through layout(), which asks the visible children for their sizes and lets
 * wrap_layout place them, so the height asked for and the rows drawn come from the same
 * arithmetic. Children take part in the order they were added. A hidden child stays in the list
 * but takes no room.
 */
#include "runtime/toolkit/wrap_box.h"

#include <algorithm>

namespace kivo::runtime {

WrapBox::WrapBox(int spacing) : spacing_(spacing) {
  set_has_window(false);
  set_redraw_on_allocate(false);
}

void WrapBox::set_line_width(int width) {
  line_width_ = width;
  queue_resize();
}

void WrapBox::on_add(Gtk::Widget* child) {
  children_.push_back(child);
  child->set_parent(*this);
  queue_resize();
}

void WrapBox::on_remove(Gtk::Widget* child) {
  auto found = std::find(children_.begin(), children_.end(), child);
  if (found == children_.end())
    return;
  // Read before unparent(), which may drop the last reference to the child.
  const bool was_visible = child->get_visible();
  child->unparent();
  children_.erase(found);
  if (was_visible)
    queue_resize();
}

void WrapBox::forall_vfunc(gboolean, GtkCallback callback, gpointer callback_data) {
  // The callback may remove the child it is given (a container being destroyed).
  const auto children = children_;
  for (Gtk::Widget* child : children)
    callback(child->gobj(), callback_data);
}

GType WrapBox::child_type_vfunc() const {
  return Gtk::Widget::get_type();
}

Gtk::SizeRequestMode WrapBox::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

std::vector<Gtk::Widget*> WrapBox::visible_children() const {
  std::vector<Gtk::Widget*> visible;
  std::copy_if(children_.begin(), children_.end(), std::back_inserter(visible),
               [](Gtk::Widget* child) { return child->get_visible(); });
  return visible;
}

WrapResult WrapBox::layout(int width) const {
  std::vector<WrapSize> sizes;
  for (Gtk::Widget* child : visible_children()) {
    int minimum_width = 0;
    int natural_width = 0;
    child->get_preferred_width(minimum_width, natural_width);
    // The height is asked for the width the child can use: with a natural width of 300, a minimum
    // of 80 and a row of 200, that is 200. The result does not fall below the child's minimum.
    const int child_width = std::min(natural_width, std::max(width, minimum_width));
    int minimum_height = 0;
    int natural_height = 0;
    child->get_preferred_height_for_width(child_width, minimum_height, natural_height);
    sizes.push_back({natural_width, natural_height});
  }
  return wrap_layout(sizes, width, spacing_);
}

// The minimum is the widest single child, since rows can break between children. The natural width
// is one unbroken row, with spacing between children but not before the first.
void WrapBox::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = 0;
  natural = 0;
  bool first = true;
  for (Gtk::Widget* child : visible_children()) {
    int child_minimum = 0;
    int child_natural = 0;
    child->get_preferred_width(child_minimum, child_natural);
    minimum = std::max(minimum, child_minimum);
    natural += child_natural + (first ? 0 : spacing_);
    first = false;
  }
  // Three children of 100 with spacing 8 ask for 316; a line width of 200 lowers that to 200, yet
  // a child with a minimum of 250 raises it to 250. A negative line width means none is set.
  if (line_width_ >= 0)
    natural = std::max(minimum, std::min(natural, line_width_));
}

void WrapBox::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = layout(width).height;
}

void WrapBox::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int minimum_width = 0;
  int natural_width = 0;
  get_preferred_width_vfunc(minimum_width, natural_width);
  // Asked without a width (a scrolled window asks so), the rows wrap at the
  // line width when there is one.
  get_preferred_height_for_width_vfunc(line_width_ >= 0 ? natural_width : minimum_width, minimum,
                                       natural);
}

// The height is ignored, because the width asked for does not depend on it.
void WrapBox::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void WrapBox::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  // Placements are matched to children by index, so this list must have the same order and filter
  // as the one layout() measures.
  const auto children = visible_children();
  const WrapResult result = layout(allocation.get_width());
  for (std::size_t i = 0; i < children.size(); ++i) {
    const WrapPlacement& place = result.placements[i];
    Gtk::Allocation child_allocation(allocation.get_x() + place.x, allocation.get_y() + place.y,
                                     place.width, place.height);
    children[i]->size_allocate(child_allocation);
  }
}

}  // namespace kivo::runtime
