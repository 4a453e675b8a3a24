/*
 * Stacks modal dialogs and a queue of message bars over the main child of a Gtk::Overlay. present
 * records a dialog with its barrier and the widget that had the focus; dismiss undoes this, and
 * the last entry of dialogs_ is the one that handles keys. Messages run separately: show_message
 * starts the chain and a timer calls show_next_message until pending_ is empty. Both paths move
 * removed widgets into retired_, which an idle callback clears.
 */
#include "runtime/toolkit/overlay_layer.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <optional>

namespace kivo::runtime {
namespace {

// Walks up from the widget, so root itself counts as inside, and a null widget (a window without
// focus) does not.
bool is_inside(const Gtk::Widget* widget, const Gtk::Widget& root) {
  for (; widget != nullptr; widget = widget->get_parent()) {
    if (widget == &root)
      return true;
  }
  return false;
}

// An empty result means the key does not move the focus.
std::optional<Gtk::DirectionType> focus_direction(const GdkEventKey& event) {
  const auto modifiers = event.state & gtk_accelerator_get_default_mod_mask();
  switch (event.keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
      return (modifiers & GDK_SHIFT_MASK) ? Gtk::DIR_TAB_BACKWARD : Gtk::DIR_TAB_FORWARD;
    case GDK_KEY_ISO_Left_Tab:
      return Gtk::DIR_TAB_BACKWARD;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return Gtk::DIR_UP;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return Gtk::DIR_DOWN;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return Gtk::DIR_LEFT;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return Gtk::DIR_RIGHT;
    default:
      return std::nullopt;
  }
}

}  // namespace

OverlayLayer::OverlayLayer()
    : keys_(*this, WindowKeyHook::Phase::before_focus,
            [this](GdkEventKey* event) { return on_key(event); }) {
  set_hexpand(true);
  set_vexpand(true);
  add_overlay(announcer_);
  set_overlay_pass_through(announcer_, true);
}

// Both callbacks capture this, so neither may fire once the layer is gone.
OverlayLayer::~OverlayLayer() {
  message_timer_.disconnect();
  cleanup_idle_.disconnect();
}

OverlayLayer* OverlayLayer::of(Gtk::Widget& widget) {
  for (auto* ancestor = widget.get_parent(); ancestor != nullptr;
       ancestor = ancestor->get_parent()) {
    if (auto* layer = dynamic_cast<OverlayLayer*>(ancestor))
      return layer;
  }
  return nullptr;
}

Dialog& OverlayLayer::present(std::unique_ptr<Dialog> dialog) {
  auto barrier = std::make_unique<Gtk::EventBox>();
  barrier->get_style_context()->add_class("dialog-barrier");
  barrier->set_halign(Gtk::ALIGN_FILL);
  barrier->set_valign(Gtk::ALIGN_FILL);
  barrier->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::SCROLL_MASK |
                      Gdk::SMOOTH_SCROLL_MASK | Gdk::TOUCH_MASK);
  Dialog& shown = *dialog;
  shown.layer_ = this;
  // A click beside the dialog is a "Cancel"; the press alone decides, so a
  // release that belongs to an earlier press elsewhere changes nothing.
  barrier->signal_button_press_event().connect([&shown](GdkEventButton* event) {
    if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY)
      shown.close();
    return true;
  });
  // Scrolling beside the dialog must not move the screen under the barrier.
  barrier->signal_scroll_event().connect([](GdkEventScroll*) { return true; });
  // Later overlays are drawn above earlier ones, so the barrier goes in before the dialog.
  add_overlay(*barrier);
  add_overlay(shown);
  barrier->show();
  shown.show_all();
  // The old focus must be saved before it is cleared; clearing it lets child_focus below start at
  // the dialog's first widget.
  GObjectPtr<GtkWidget> focus_before;
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    if (auto* focused = window->get_focus())
      focus_before = share(focused->gobj());
    window->unset_focus();
  }
  dialogs_.push_back({std::move(barrier), std::move(dialog), std::move(focus_before)});
  keep_messages_on_top();
  shown.child_focus(Gtk::DIR_TAB_FORWARD);
  return shown;
}

Dialog* OverlayLayer::top_dialog() const {
  return dialogs_.empty() ? nullptr : dialogs_.back().dialog.get();
}

void OverlayLayer::dismiss(Dialog& dialog) {
  auto it = std::find_if(dialogs_.begin(), dialogs_.end(),
                         [&dialog](const Shown& shown) { return shown.dialog.get() == &dialog; });
  // A dialog not in the list, such as one already dismissed, is ignored, so closed_ is not emitted
  // twice for one showing.
  if (it == dialogs_.end())
    return;
  Shown shown = std::move(*it);
  dialogs_.erase(it);
  shown.dialog->layer_ = nullptr;
  Gtk::Container::remove(*shown.dialog);
  Gtk::Container::remove(*shown.barrier);
  retired_.push_back(std::move(shown.barrier));
  retired_.push_back(std::move(shown.dialog));
  schedule_cleanup();
  // A dialog that is still open takes the focus; only when the last one goes does the focus return
  // to the widget saved with it.
  if (auto* top = top_dialog())
    top->child_focus(Gtk::DIR_TAB_FORWARD);
  else
    restore_focus(shown.focus_before.get());
  // Emitted last, when the list and the focus are settled; retired_ still owns the dialog, so the
  // reference is valid here.
  dialog.closed_.emit();
}

// A widget that was destroyed or hidden in the meantime is not mapped, so it is left alone.
void OverlayLayer::restore_focus(GtkWidget* widget) {
  if (widget != nullptr && gtk_widget_get_mapped(widget) && gtk_widget_get_can_focus(widget))
    gtk_widget_grab_focus(widget);
}

void OverlayLayer::show_message(const Glib::ustring& text, int width, MessageShape shape) {
  pending_.push_back({text, width, shape});
  if (!message_)
    show_next_message();
}

void OverlayLayer::show_next_message() {
  // Moving message_ out leaves it null, so once the queue is empty the next show_message starts at
  // once. With the default 4000 ms, three messages queued together appear at about 0, 4000 and
  // 8000 ms, and the last goes at about 12000.
  if (message_) {
    Gtk::Container::remove(*message_);
    retired_.push_back(std::move(message_));
    schedule_cleanup();
  }
  if (pending_.empty())
    return;
  const PendingMessage next = pending_.front();
  pending_.pop_front();
  message_ = std::make_unique<MessageBar>(next.text, next.width, next.shape);
  add_overlay(*message_);
  // The bar only informs: clicks go through it to what lies below.
  set_overlay_pass_through(*message_, true);
  message_->show();
  keep_messages_on_top();
  message_timer_ = Glib::signal_timeout().connect(
      [this] {
        show_next_message();
        return false;
      },
      static_cast<unsigned>(message_duration_.count()));
}

void OverlayLayer::keep_messages_on_top() {
  // A failed action behind an open dialog still reports in a bar that must be readable.
  if (message_)
    reorder_overlay(*message_, -1);
}

void OverlayLayer::schedule_cleanup() {
  if (cleanup_idle_.connected())
    return;
  cleanup_idle_ = Glib::signal_idle().connect([this] {
    retired_.clear();
    return false;
  });
}

bool OverlayLayer::on_key(GdkEventKey* event) {
  Dialog* dialog = top_dialog();
  if (dialog == nullptr)
    return false;
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (window == nullptr)
    return false;
  // The default mask drops Caps Lock and Num Lock, so Escape closes the dialog with either on,
  // while Shift+Escape goes on to the focused widget.
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval == GDK_KEY_Escape && modifiers == 0) {
    dialog->close();
    return true;
  }
  // Focus that is missing or outside is pulled into the dialog before the key is used; if nothing
  // there can take it, the key is swallowed.
  if (!is_inside(window->get_focus(), *dialog)) {
    window->unset_focus();
    if (!dialog->child_focus(Gtk::DIR_TAB_FORWARD))
      return true;
  }
  const auto direction = focus_direction(*event);
  const bool tab = direction == Gtk::DIR_TAB_FORWARD || direction == Gtk::DIR_TAB_BACKWARD;
  // The focused widget gets the key first (an entry moves its cursor with the
  // arrows); focus moves are kept inside the dialog.
  if (!tab && gtk_window_propagate_key_event(window->gobj(), event))
    return true;
  if (!direction) {
    // The window's own bindings: Return and space activate the focused button.
    gtk_bindings_activate_event(G_OBJECT(window->gobj()), event);
    return true;
  }
  // With three buttons and the focus on the third, Tab finds nothing further and starts again at
  // the first. An arrow at the edge does not wrap, but its key is still consumed.
  if (!dialog->child_focus(*direction) && tab) {
    // Past the last widget: wrap around to the first (or the last, backwards).
    window->unset_focus();
    dialog->child_focus(*direction);
  }
  return true;
}

}  // namespace kivo::runtime
