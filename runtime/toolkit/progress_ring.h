#pragma once

#include <gtkmm/drawingarea.h>

namespace kivo::runtime {

// An indeterminate circular progress indicator: an arc that turns and breathes,
// drawn in the widget's CSS colour. It only animates while it is on screen.
class ProgressRing : public Gtk::DrawingArea {
 public:
  explicit ProgressRing(int diameter = 36, double line_width = 4);

  [[nodiscard]] int diameter() const { return diameter_; }
  [[nodiscard]] double line_width() const { return line_width_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_map() override;
  void on_unmap() override;

 private:
  int diameter_;
  double line_width_;
  guint tick_ = 0;
  gint64 started_us_ = 0;
  gint64 now_us_ = 0;
};

}  // namespace kivo::runtime
