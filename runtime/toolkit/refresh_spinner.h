#pragma once

#include <cairomm/context.h>
#include <gdkmm/rgba.h>
#include <gtkmm/drawingarea.h>

namespace kivo::runtime {

// Paints the refresh indicator's arc around (`size`/2, `size`/2): `sweep` is
// the arc's share of a full turn (0..1), `rotation` its start in turns.
void paint_refresh_arc(const Cairo::RefPtr<Cairo::Context>& cr, int size, double sweep,
                       double rotation, const Gdk::RGBA& colour, double stroke_width);

// The round indicator of a pull-down refresh: a small disc with an arc in the
// primary colour that grows while the list is pulled and spins once armed.
class RefreshSpinner : public Gtk::DrawingArea {
 public:
  static constexpr int kSize = 40;
  static constexpr double kStrokeWidth = 2.5;

  RefreshSpinner();
  ~RefreshSpinner() override;

  // 0..1 while pulling: the arc grows with the pull.
  void set_progress(double progress);
  // Spins until stopped.
  void set_spinning(bool spinning);
  [[nodiscard]] bool spinning() const { return tick_id_ != 0; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double progress_ = 0;
  double rotation_ = 0;
  guint tick_id_ = 0;
};

}  // namespace kivo::runtime
