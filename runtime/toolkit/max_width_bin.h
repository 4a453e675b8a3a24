#pragma once

#include <gtkmm/bin.h>

namespace kivo::runtime {

// Gives its child the width it is given itself, but at most `max_width`, and
// centres it; the child's height follows the width it gets. Forms and detail
// columns use it to stay readable in wide windows.
class MaxWidthBin : public Gtk::Bin {
 public:
  explicit MaxWidthBin(int max_width);

  [[nodiscard]] int max_width() const { return max_width_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  int max_width_;
};

}  // namespace kivo::runtime
