/*
 * Lays out a screen as a top bar over an overlay that holds the body and an optional floating
 * button. The constructor builds the fixed parts, and the setters fill or swap the rest. On each
 * map the screen asks its navigator whether the back control should show, and a click on that
 * control goes to Navigator::back.
 */
#include "runtime/toolkit/scaffold.h"

#include <atkmm/object.h>
#include <gtkmm/stylecontext.h>

#include "runtime/toolkit/focus_order.h"
#include "runtime/toolkit/navigator.h"

namespace kivo::runtime {
namespace {
constexpr char32_t kArrowBack = 0xE5C4;
constexpr int kFloatingMargin = 16;
}  // namespace

Scaffold::Scaffold(const Glib::ustring& title) : back_(kArrowBack, "Back") {
  get_style_context()->add_class("screen");
  // A named panel: screen readers say its name when the focus moves into it from
  // another screen, as a sighted user reads the title.
  get_accessible()->set_role(Atk::ROLE_PANEL);
  get_accessible()->set_name(title);
  top_bar_.get_style_context()->add_class("top-bar");
  title_.set_text(title);
  title_.set_xalign(0);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.get_style_context()->add_class("top-bar-title");
  title_.set_hexpand(true);
  actions_.set_spacing(4);
  // Keeps show_all_children below from revealing the control; on_map decides whether it shows.
  back_.set_no_show_all(true);
  back_.signal_clicked().connect([this] {
    if (auto* nav = navigator())
      nav->back();
  });
  top_bar_.pack_start(back_, Gtk::PACK_SHRINK);
  top_bar_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  top_bar_.pack_end(actions_, Gtk::PACK_SHRINK);
  body_.set_hexpand(true);
  body_.set_vexpand(true);
  pack_start(top_bar_, Gtk::PACK_SHRINK);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

void Scaffold::set_title(const Glib::ustring& title) {
  title_.set_text(title);
  get_accessible()->set_name(title);
}

void Scaffold::center_title() {
  // A GTK widget has one parent, so the title must leave the bar before it returns as the center
  // widget.
  top_bar_.remove(title_);
  title_.set_xalign(0.5);
  title_.set_hexpand(false);
  top_bar_.set_center_widget(title_);
}

void Scaffold::add_action(Gtk::Widget& action) {
  actions_.pack_start(action, Gtk::PACK_SHRINK);
  action.show();
}

void Scaffold::set_body(Gtk::Widget& body) {
  // Gtk::Container is named because Gtk::Bin::remove takes no argument and hides this overload. A
  // floating button is a separate overlay child and stays.
  if (auto* old = body_.get_child())
    body_.Gtk::Container::remove(*old);
  body_.add(body);
  body.show();
}

void Scaffold::set_floating_button(Gtk::Widget& button) {
  if (floating_ != nullptr)
    body_.Gtk::Container::remove(*floating_);
  floating_ = &button;
  button.set_halign(Gtk::ALIGN_END);
  button.set_valign(Gtk::ALIGN_END);
  button.set_margin_end(kFloatingMargin);
  button.set_margin_bottom(kFloatingMargin);
  body_.add_overlay(button);
  button.show();
}

void Scaffold::on_map() {
  // A screen is mapped whenever it becomes the top one, so this is the moment
  // to learn whether there is still a screen below it.
  auto* nav = navigator();
  // With one screen on the stack the control is hidden; with two, the top one shows it.
  back_.set_visible(nav != nullptr && nav->can_go_back() && nav->top() == this);
  Screen::on_map();
}

void Scaffold::focus_on_open() {
  // If the body is missing or takes no focus, the default start applies.
  if (!opens_in_body_ || !focus_body())
    Screen::focus_on_open();
}

bool Scaffold::focus_body() {
  Gtk::Widget* body = body_.get_child();
  return body != nullptr && body->child_focus(Gtk::DIR_TAB_FORWARD);
}

bool Scaffold::on_focus(Gtk::DirectionType direction) {
  // Arrow keys keep the default handling; only Tab and Shift+Tab follow the fixed order.
  if (direction != Gtk::DIR_TAB_FORWARD && direction != Gtk::DIR_TAB_BACKWARD)
    return Screen::on_focus(direction);
  return focus_in_order({&back_, &actions_, body_.get_child(), floating_}, direction);
}

}  // namespace kivo::runtime
