#pragma once

#include <atk/atk.h>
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
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_focus(Gtk::DirectionType direction) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void on_released(int presses, double x, double y);

  std::optional<ItemPosition> position_;
  Glib::ustring spoken_name_;
  // Weak: set only once an assistive technology has asked for it.
  AtkObject* accessible_ = nullptr;
  Glib::RefPtr<Gtk::GestureMultiPress> click_;
  sigc::signal<void()> activate_;
};

}  // namespace kivo::runtime
