#pragma once

#include <gtkmm/eventbox.h>
#include <gtkmm/gesturemultipress.h>

#include <optional>

#include "runtime/toolkit/list_geometry.h"

namespace kivo::runtime {

// One recycled cell of a sectioned list around an item widget: focusable,
// activated by Enter, Space or a click beside the item's own buttons.
//
// It has its own window so that moving it while scrolling re-allocates nothing
// inside it, and that window is kept below the list's headers and top bar, so
// those receive the pointer wherever they cover an item.
class ListItemSlot : public Gtk::EventBox {
 public:
  ListItemSlot();

  // The item the slot shows now; none while it waits in the pool.
  [[nodiscard]] std::optional<ItemPosition> position() const { return position_; }
  void set_position(std::optional<ItemPosition> position) { position_ = position; }

  sigc::signal<void()>& signal_activate_item() { return activate_; }

 protected:
  void on_realize() override;
  void on_map() override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_focus(Gtk::DirectionType direction) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void on_released(int presses, double x, double y);

  std::optional<ItemPosition> position_;
  Glib::RefPtr<Gtk::GestureMultiPress> click_;
  sigc::signal<void()> activate_;
};

}  // namespace kivo::runtime
