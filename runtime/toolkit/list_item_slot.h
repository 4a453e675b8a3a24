#pragma once

#include <atk/atk.h>
#include <cairomm/region.h>
#include <cairomm/surface.h>
#include <glibmm/extraclassinit.h>
#include <glibmm/ustring.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/gesturemultipress.h>

#include <optional>

#include "runtime/toolkit/list_geometry.h"

namespace kivo::runtime {

// An item widget that says what it shows in one sentence. The slot around it
// is what takes the focus, so a screen reader names the slot by it.
class SpokenItem {
 public:
  virtual ~SpokenItem() = default;
  [[nodiscard]] virtual Glib::ustring spoken_name() const = 0;
};

// One recycled cell of a sectioned list around an item widget: focusable,
// activated by Enter, Space or a click beside the item's own buttons, and
// named for assistive technologies by its item (list_item_accessible).
//
// It has its own window so that moving it while scrolling re-allocates nothing
// inside it, and that window is kept below the list's headers and top bar, so
// those receive the pointer wherever they cover an item.
//
// Once drawn, the item's whole picture is kept in a surface of the display's
// kind and painted in one step while the item stays unchanged: a scroll frame
// then draws only the items that scroll in. Whatever changes what the item
// shows (new data, a loaded image, a hover or press, a style or theme change)
// asks GTK to redraw part of the slot's window, and only that part of the
// picture is drawn again; moving the slot redraws nothing of it. The focus
// ring is drawn over the picture.
class ListItemSlot : public Glib::ExtraClassInit, public Gtk::EventBox {
 public:
  ListItemSlot();
  ~ListItemSlot() override;

  // The item the slot shows now; none while it waits in the pool.
  [[nodiscard]] std::optional<ItemPosition> position() const { return position_; }
  void set_position(std::optional<ItemPosition> position) { position_ = position; }

  // What the item says of itself (empty for an item that is no SpokenItem);
  // kept until asked again, since ATK lends the text out.
  const Glib::ustring& spoken_name();
  // Called after the item was bound to other data: an accessible that exists
  // hears of its new name.
  void item_changed();
  // Called by the slot's accessible when GTK makes it.
  void attach_accessible(AtkObject* accessible);

  sigc::signal<void()>& signal_activate_item() { return activate_; }

 protected:
  void on_realize() override;
  void on_map() override;
  void on_unmap() override;
  void on_unrealize() override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_focus(Gtk::DirectionType direction) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void on_released(int presses, double x, double y);
  // The item's picture, brought up to date: drawn anew for another size or
  // scale, otherwise only where it was asked to be redrawn since.
  const Cairo::RefPtr<Cairo::Surface>& picture();
  static void on_window_invalidated(GdkWindow* window, cairo_region_t* region);

  std::optional<ItemPosition> position_;
  Glib::ustring spoken_name_;
  // Weak: set only once an assistive technology has asked for it.
  AtkObject* accessible_ = nullptr;
  Glib::RefPtr<Gtk::GestureMultiPress> click_;
  sigc::signal<void()> activate_;
  Cairo::RefPtr<Cairo::Surface> picture_;
  int picture_width_ = 0;
  int picture_height_ = 0;
  int picture_scale_ = 0;
  // Where the picture is out of date, in the slot's coordinates.
  Cairo::RefPtr<Cairo::Region> stale_ = Cairo::Region::create();
};

}  // namespace kivo::runtime
