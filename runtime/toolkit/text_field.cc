#include "runtime/toolkit/text_field.h"

#include <atkmm/object.h>
#include <gtkmm/stylecontext.h>

namespace kivo::runtime {
namespace {

constexpr int kLeadingIconSize = 24;

void set_class(Gtk::Widget& widget, const char* name, bool on) {
  auto style = widget.get_style_context();
  if (on)
    style->add_class(name);
  else
    style->remove_class(name);
}

}  // namespace

TextField::TextField(const Glib::ustring& label) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("text-field");
  // The event box only listens; the row draws the fill (a windowless event box
  // draws no background).
  row_.get_style_context()->add_class("text-field-box");
  frame_.set_visible_window(false);
  frame_.add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK | Gdk::BUTTON_PRESS_MASK);
  // A click on the fill beside the text (the icon, the resting label's margins)
  // means the field.
  frame_.signal_button_press_event().connect([this](GdkEventButton*) {
    entry_.grab_focus();
    return false;
  });

  entry_.get_style_context()->add_class("text-field-entry");
  entry_.set_has_frame(false);
  entry_.set_hexpand(true);
  entry_.get_accessible()->set_name(label);

  label_.set_text(label);
  label_.set_xalign(0);
  label_.set_halign(Gtk::ALIGN_START);
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
  label_.get_style_context()->add_class("text-field-label");
  stack_.add(entry_);
  stack_.add_overlay(label_);
  // The label lies over the entry; clicks on it must reach the entry.
  stack_.set_overlay_pass_through(label_, true);
  stack_.set_hexpand(true);

  trailing_.set_valign(Gtk::ALIGN_CENTER);
  trailing_.set_no_show_all(true);
  row_.pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);
  row_.pack_end(trailing_, Gtk::PACK_SHRINK);
  frame_.add(row_);

  error_.get_style_context()->add_class("text-field-error");
  error_.set_xalign(0);
  error_.set_line_wrap(true);
  error_.set_no_show_all(true);
  pack_start(frame_, Gtk::PACK_SHRINK);
  pack_start(error_, Gtk::PACK_SHRINK);

  entry_.signal_changed().connect(sigc::mem_fun(*this, &TextField::update_state));
  entry_.property_has_focus().signal_changed().connect(
      sigc::mem_fun(*this, &TextField::update_state));
  track_hover(frame_, &TextField::over_frame_);
  track_hover(entry_, &TextField::over_entry_);
  track_hover(trailing_, &TextField::over_trailing_);
  set_autocorrect(true);
  update_state();
  show_all_children();
}

void TextField::set_leading_icon(char32_t codepoint) {
  if (leading_) {
    leading_->set_codepoint(codepoint);
    return;
  }
  leading_.emplace(codepoint, kLeadingIconSize);
  leading_->get_style_context()->add_class("text-field-icon");
  leading_->set_valign(Gtk::ALIGN_CENTER);
  row_.pack_start(*leading_, Gtk::PACK_SHRINK);
  row_.reorder_child(*leading_, 0);
  leading_->show();
}

void TextField::set_trailing(Gtk::Widget& widget) {
  for (auto* old : trailing_.get_children())
    trailing_.remove(*old);
  trailing_.pack_start(widget, Gtk::PACK_SHRINK);
  widget.show();
  trailing_.show();
}

void TextField::set_obscured(bool obscured) {
  entry_.set_visibility(!obscured);
  entry_.set_input_purpose(obscured ? Gtk::INPUT_PURPOSE_PASSWORD : Gtk::INPUT_PURPOSE_FREE_FORM);
}

void TextField::set_autocorrect(bool autocorrect) {
  entry_.set_input_hints(autocorrect ? Gtk::INPUT_HINT_SPELLCHECK | Gtk::INPUT_HINT_WORD_COMPLETION
                                     : Gtk::INPUT_HINT_NO_SPELLCHECK);
}

void TextField::set_error_text(const std::optional<Glib::ustring>& text) {
  error_.set_text(text.value_or(""));
  error_.set_visible(text.has_value());
  set_class(row_, "error", text.has_value());
}

std::optional<Glib::ustring> TextField::error_text() const {
  if (!error_.get_visible())
    return std::nullopt;
  return error_.get_text();
}

void TextField::track_hover(Gtk::Widget& widget, bool TextField::*inside) {
  widget.add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
  widget.signal_enter_notify_event().connect([this, inside](GdkEventCrossing*) {
    this->*inside = true;
    update_state();
    return false;
  });
  widget.signal_leave_notify_event().connect([this, inside](GdkEventCrossing* event) {
    // Moving onto a child window of the same widget does not leave it.
    if (event->detail != GDK_NOTIFY_INFERIOR)
      this->*inside = false;
    update_state();
    return false;
  });
}

void TextField::update_state() {
  const bool focused = entry_.has_focus();
  const bool hovered = over_frame_ || over_entry_ || over_trailing_;
  floating_ = focused || !entry_.get_text().empty();
  label_focused_ = focused && !hovered;
  set_class(row_, "focused", focused);
  set_class(label_, "floating", floating_);
  set_class(label_, "focused", label_focused_);
  // Resting, the label stands in the middle of the field like a placeholder.
  label_.set_valign(floating_ ? Gtk::ALIGN_START : Gtk::ALIGN_CENTER);
}

}  // namespace kivo::runtime
