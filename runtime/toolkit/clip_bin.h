#pragma once

#include <gtkmm/bin.h>

namespace kivo::runtime {

// Shows its child at the child's natural size through a frame of a size the
// owner sets, cutting off the drawing that does not fit; used to animate a
// widget's size without squeezing its content. (Input is not cut: put it where
// what sticks out lies under something that takes the clicks, such as an
// overlay's own window.) Per axis the child is anchored at the start
// (the end is cut) or at the end (the start is cut, as a bar whose top slides
// away under the window's top edge).
class ClipBin : public Gtk::Bin {
 public:
  enum class Anchor { start, end };

  ClipBin();

  // -1 on an axis shows the child's own size on it.
  void set_shown_size(int width, int height);
  void set_anchor(Anchor horizontal, Anchor vertical);
  [[nodiscard]] int shown_width() const { return shown_width_; }
  [[nodiscard]] int shown_height() const { return shown_height_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  int shown_width_ = -1;
  int shown_height_ = -1;
  Anchor horizontal_ = Anchor::start;
  Anchor vertical_ = Anchor::start;
};

}  // namespace kivo::runtime
