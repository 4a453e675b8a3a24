#include "runtime/toolkit/list_item_slot.h"

#include <gdk/gdkkeysyms.h>
#include <gdkmm/window.h>

#include "runtime/toolkit/list_item_accessible.h"

namespace kivo::runtime {

namespace {

void set_accessible_type(void* klass, void*) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), list_item_accessible_get_type());
}

}  // namespace

ListItemSlot::ListItemSlot()
    : Glib::ObjectBase("KivoListItemSlot"), Glib::ExtraClassInit(set_accessible_type) {
  set_can_focus(true);
  set_visible_window(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK |
             Gdk::TOUCH_MASK);
  get_style_context()->add_class("list-item");
  click_ = Gtk::GestureMultiPress::create(*this);
  click_->set_button(GDK_BUTTON_PRIMARY);
  click_->signal_released().connect(sigc::mem_fun(*this, &ListItemSlot::on_released));
}

ListItemSlot::~ListItemSlot() {
  if (accessible_ != nullptr)
    g_object_remove_weak_pointer(G_OBJECT(accessible_), reinterpret_cast<gpointer*>(&accessible_));
}

const Glib::ustring& ListItemSlot::spoken_name() {
  const auto* item = dynamic_cast<const SpokenItem*>(get_child());
  spoken_name_ = item ? item->spoken_name() : Glib::ustring();
  return spoken_name_;
}

void ListItemSlot::item_changed() {
  if (accessible_ != nullptr)
    g_object_notify(G_OBJECT(accessible_), "accessible-name");
}

void ListItemSlot::attach_accessible(AtkObject* accessible) {
  if (accessible_ != nullptr)
    return;
  accessible_ = accessible;
  g_object_add_weak_pointer(G_OBJECT(accessible_), reinterpret_cast<gpointer*>(&accessible_));
}

void ListItemSlot::on_realize() {
  Gtk::EventBox::on_realize();
  auto window = get_window();
  // Transparent, so the list's background shows around rounded cards.
  window->set_background(Gdk::RGBA("rgba(0,0,0,0)"));
  window->set_cursor(Gdk::Cursor::create(get_display(), "pointer"));
}

void ListItemSlot::on_map() {
  // Showing a window raises it; an item belongs under the headers and top bar.
  Gtk::EventBox::on_map();
  get_window()->lower();
}

void ListItemSlot::on_released(int presses, double x, double y) {
  // A press that was dragged off the item (or became a scroll) opens nothing.
  if (presses != 1 || x < 0 || y < 0 || x >= get_allocated_width() || y >= get_allocated_height())
    return;
  activate_.emit();
}

bool ListItemSlot::on_key_press_event(GdkEventKey* event) {
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      if (is_focus()) {
        activate_.emit();
        return true;
      }
      break;
    default:
      break;
  }
  return Gtk::EventBox::on_key_press_event(event);
}

// Tab visits the slot itself, then the item's own buttons; Shift+Tab the reverse.
// A focusable GtkContainer would otherwise never pass focus to its children.
bool ListItemSlot::on_focus(Gtk::DirectionType direction) {
  Gtk::Widget* child = get_child();
  const bool forward = direction == Gtk::DIR_TAB_FORWARD;
  const bool backward = direction == Gtk::DIR_TAB_BACKWARD;
  if (!forward && !backward) {
    // Arrow keys move between items, which the list does; entering takes the slot.
    if (is_focus() || get_focus_child())
      return false;
    grab_focus();
    return true;
  }
  if (is_focus())
    return forward && child && child->child_focus(direction);
  if (get_focus_child()) {
    if (child->child_focus(direction))
      return true;
    if (backward) {
      grab_focus();
      return true;
    }
    return false;
  }
  if (backward && child && child->child_focus(direction))
    return true;
  grab_focus();
  return true;
}

bool ListItemSlot::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  Gtk::EventBox::on_draw(cr);
  if (has_visible_focus() && is_focus())
    get_style_context()->render_focus(cr, 1, 1, get_allocated_width() - 2,
                                      get_allocated_height() - 2);
  return false;
}

}  // namespace kivo::runtime
