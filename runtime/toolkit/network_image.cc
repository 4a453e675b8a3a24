/*
 * Shows an image from the shared cache in a fixed square with rounded corners, or a fallback child
 * when there is none. Setting an address either finds the outcome in the cache at once or holds a
 * ticket until the load's callback arrives; both ways end in show_state(), which toggles the
 * fallback and queues a redraw. Drawing asks the cache for the picture each time, so the widget
 * itself keeps only the address and the state.
 */
#include "runtime/toolkit/network_image.h"

#include <cmath>
#include <numbers>

namespace kivo::runtime {

namespace {

void rounded_square(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double size,
                    double radius) {
  // The radius is limited to half the side: a square of 40 with radius 100 uses 20 and becomes a
  // circle.
  const double r = std::clamp(radius, 0.0, size / 2);
  constexpr double quarter = std::numbers::pi / 2;
  cr->begin_new_sub_path();
  cr->arc(x + size - r, y + r, r, -quarter, 0);
  cr->arc(x + size - r, y + size - r, r, 0, quarter);
  cr->arc(x + r, y + size - r, r, quarter, 2 * quarter);
  cr->arc(x + r, y + r, r, 2 * quarter, 3 * quarter);
  cr->close_path();
}

}  // namespace

NetworkImage::NetworkImage(int box_size, double corner_radius)
    : box_size_(box_size), corner_radius_(corner_radius) {
  set_has_window(false);
  get_style_context()->add_class("network-image");
}

NetworkImage::~NetworkImage() = default;

void NetworkImage::set_fallback(Gtk::Widget& fallback) {
  if (get_child())
    remove();
  add(fallback);
  show_state();
}

void NetworkImage::set_address(const std::string& address) {
  // Repeating the current address does nothing, even after a failure. The state check lets the
  // first call through when the address equals the stored one.
  if (address == address_ && state_ != State::empty)
    return;
  // Dropping the ticket also drops the old address's load if nobody else waits.
  ticket_.reset();
  address_ = address;
  ImageCache& cache = ImageCache::instance();
  if (address_.empty()) {
    state_ = State::failed;
  } else {
    ticket_ = cache.load(address_, [this] {
      ticket_.reset();
      state_ = ImageCache::instance().status(address_) == ImageCache::Status::loaded
                   ? State::loaded
                   : State::failed;
      show_state();
    });
    // A ticket means the load is pending and the callback will settle the state; without one, the
    // cache's status already tells the outcome.
    state_ = ticket_                                                ? State::loading
             : cache.status(address_) == ImageCache::Status::loaded ? State::loaded
                                                                    : State::failed;
  }
  show_state();
}

void NetworkImage::show_state() {
  // The fallback shows only after a failure or for an empty address; while loading, the box stays
  // blank.
  if (Gtk::Widget* child = get_child())
    child->set_visible(state_ == State::failed);
  queue_draw();
}

Gtk::SizeRequestMode NetworkImage::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void NetworkImage::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = box_size_;
}

void NetworkImage::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = box_size_;
}

void NetworkImage::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  Gtk::Widget* child = get_child();
  if (!child || !child->get_visible())
    return;
  // The fallback gets its natural size, centred in the allocation.
  int minimum = 0;
  int width = 0;
  int height = 0;
  child->get_preferred_width(minimum, width);
  width = std::min(width, allocation.get_width());
  child->get_preferred_height_for_width(width, minimum, height);
  height = std::min(height, allocation.get_height());
  Gtk::Allocation inner(allocation.get_x() + (allocation.get_width() - width) / 2,
                        allocation.get_y() + (allocation.get_height() - height) / 2, width, height);
  child->size_allocate(inner);
}

bool NetworkImage::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (state_ == State::loaded) {
    const int scale = get_scale_factor();
    // The picture is requested in device pixels, so a box of 48 at scale 2 asks for 96.
    Cairo::RefPtr<Cairo::ImageSurface> image =
        ImageCache::instance().fitted(address_, box_size_ * scale);
    if (image) {
      const double box_x = std::floor((get_allocated_width() - box_size_) / 2.0);
      const double box_y = std::floor((get_allocated_height() - box_size_) / 2.0);
      const double width = static_cast<double>(image->get_width()) / scale;
      const double height = static_cast<double>(image->get_height()) / scale;
      cr->save();
      rounded_square(cr, box_x, box_y, box_size_, corner_radius_);
      cr->clip();
      // Rounding to whole units keeps image pixels aligned with device pixels: a height of 31 in a
      // box of 48 is moved down by 9, from 8.5. A picture larger than the box gets a negative
      // offset and is cut by the clip.
      cr->translate(box_x + std::round((box_size_ - width) / 2),
                    box_y + std::round((box_size_ - height) / 2));
      cr->scale(1.0 / scale, 1.0 / scale);
      cr->set_source(image, 0, 0);
      cr->paint();
      cr->restore();
    }
  }
  return Gtk::Bin::on_draw(cr);
}

}  // namespace kivo::runtime
