#pragma once

#include <gtkmm/bin.h>

#include <memory>
#include <string>

#include "runtime/toolkit/image_cache.h"

namespace kivo::runtime {

// An image from an http(s) address in a square box with rounded corners:
// shrunk to fit (never enlarged) keeping its proportions, and centred. While
// it loads the box is empty; when it cannot be loaded (an error status, not an
// image, no connection) the fallback widget stands in its place.
//
// Images come from the process-wide ImageCache. A widget rebound to another
// address never shows the previous address's image, not even when that one
// finishes loading later.
class NetworkImage : public Gtk::Bin {
 public:
  enum class State { empty, loading, loaded, failed };

  NetworkImage(int box_size, double corner_radius);
  ~NetworkImage() override;

  // The widget shown on failure, centred in the box (the box keeps it).
  void set_fallback(Gtk::Widget& fallback);
  [[nodiscard]] Gtk::Widget* fallback() { return get_child(); }

  // An empty address shows the fallback.
  void set_address(const std::string& address);
  [[nodiscard]] const std::string& address() const { return address_; }
  [[nodiscard]] State state() const { return state_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void show_state();

  int box_size_;
  double corner_radius_;
  std::string address_;
  State state_ = State::empty;
  std::unique_ptr<ImageCache::Ticket> ticket_;
};

}  // namespace kivo::runtime
