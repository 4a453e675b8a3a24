#include "runtime/toolkit/list_item_slot.h"

#include <cairomm/context.h>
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
  // Moving the slot redraws nothing of it: the picture of its item stays
  // right. (GTK would otherwise ask its window to be redrawn on every move;
  // another size is drawn anew anyway.)
  set_redraw_on_allocate(false);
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
  gdk_window_set_invalidate_handler(window->gobj(), &ListItemSlot::on_window_invalidated);
  // Transparent, so the list's background shows around rounded cards.
  window->set_background(Gdk::RGBA("rgba(0,0,0,0)"));
  window->set_cursor(Gdk::Cursor::create(get_display(), "pointer"));
}

void ListItemSlot::on_map() {
  // Showing a window raises it; an item belongs under the headers and top bar.
  Gtk::EventBox::on_map();
  get_window()->lower();
}

void ListItemSlot::on_unmap() {
  // A slot out of view (in the pool) keeps no picture.
  picture_.clear();
  Gtk::EventBox::on_unmap();
}

void ListItemSlot::on_unrealize() {
  picture_.clear();
  Gtk::EventBox::on_unrealize();
}

void ListItemSlot::on_window_invalidated(GdkWindow* window, cairo_region_t* region) {
  // GDK calls this for redraws asked of the slot's own window (by the item or
  // the slot), not for those of the list around it while it scrolls.
  gpointer owner = nullptr;
  gdk_window_get_user_data(window, &owner);
  if (auto* slot = dynamic_cast<ListItemSlot*>(Glib::wrap(GTK_WIDGET(owner)));
      slot && slot->picture_)
    cairo_region_union(slot->stale_->cobj(), region);
}

const Cairo::RefPtr<Cairo::Surface>& ListItemSlot::picture() {
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  const int scale = get_scale_factor();
  const bool fits =
      picture_ && width == picture_width_ && height == picture_height_ && scale == picture_scale_;
  if (fits && stale_->empty())
    return picture_;
  if (!fits) {
    picture_ = Cairo::RefPtr<Cairo::Surface>(
        new Cairo::Surface(gdk_window_create_similar_surface(
                               get_window()->gobj(), CAIRO_CONTENT_COLOR_ALPHA, width, height),
                           true));
    picture_width_ = width;
    picture_height_ = height;
    picture_scale_ = scale;
  }
  // Drawn on a context of its own, which names no window: the item draws all
  // of itself that lies in the stale part.
  auto cr = Cairo::Context::create(picture_);
  if (fits) {
    gdk_cairo_region(cr->cobj(), stale_->cobj());
    cr->clip();
    cr->set_operator(Cairo::OPERATOR_CLEAR);
    cr->paint();
    cr->set_operator(Cairo::OPERATOR_OVER);
  }
  stale_ = Cairo::Region::create();
  Gtk::EventBox::on_draw(cr);
  return picture_;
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
  // GTK draws each window apart: everything of the slot lies in its own.
  if (!gtk_cairo_should_draw_window(cr->cobj(), get_window()->gobj()))
    return false;
  cr->set_source(picture(), 0, 0);
  cr->paint();
  if (has_visible_focus() && is_focus())
    get_style_context()->render_focus(cr, 1, 1, get_allocated_width() - 2,
                                      get_allocated_height() - 2);
  return false;
}

}  // namespace kivo::runtime
