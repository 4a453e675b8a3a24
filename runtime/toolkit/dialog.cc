/*
 * Builds a card with a title on top, an optional content widget in the middle and a row of buttons
 * at the bottom. A button's click runs its action and may then call close(), which asks the layer
 * that holds the card to dismiss it.
 */
#include "runtime/toolkit/dialog.h"

#include <atkmm/object.h>
#include <gtkmm/stylecontext.h>

#include "runtime/toolkit/overlay_layer.h"

namespace kivo::runtime {

Dialog::Dialog(const Glib::ustring& title) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("dialog-card");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  title_.set_text(title);
  title_.set_xalign(0);
  title_.set_line_wrap(true);
  title_.get_style_context()->add_class("dialog-title");
  buttons_.get_style_context()->add_class("dialog-buttons");
  buttons_.set_halign(Gtk::ALIGN_END);
  buttons_.set_spacing(8);
  pack_start(title_, Gtk::PACK_SHRINK);
  pack_end(buttons_, Gtk::PACK_SHRINK);
  show_all_children();
  get_accessible()->set_role(Atk::ROLE_DIALOG);
  get_accessible()->set_name(title);
}

void Dialog::set_content(Gtk::Widget& content) {
  if (content_ != nullptr)
    remove(*content_);
  content_ = &content;
  content.get_style_context()->add_class("dialog-content");
  pack_start(content, Gtk::PACK_EXPAND_WIDGET);
  // The title and the button row were packed by the constructor, so the new child is last; index 1
  // puts it right after the title.
  reorder_child(content, 1);
  content.show();
}

Gtk::Button& Dialog::add_button(const Glib::ustring& label, sigc::slot<void()> action,
                                AfterAction after) {
  auto* button = Gtk::make_managed<Gtk::Button>(label);
  button->get_style_context()->add_class("text-button");
  // An empty slot, or one whose tracked object is gone, calls nothing.
  button->signal_clicked().connect([this, action = std::move(action), after] {
    // The action runs before the dialog closes, so it can still read what the content holds.
    action();
    if (after == AfterAction::close)
      close();
  });
  buttons_.pack_start(*button, Gtk::PACK_SHRINK);
  button->show();
  return *button;
}

void Dialog::close() {
  // Without a layer there is nothing to dismiss and the call does nothing.
  if (layer_ != nullptr)
    layer_->dismiss(*this);
}

}  // namespace kivo::runtime
