#include "runtime/toolkit/text_field.h"

#include <atkmm/object.h>
#include <glibmm/main.h>
#include <gtkmm/stylecontext.h>

#include <string>

#include "runtime/text/graphemes.h"
#include "runtime/toolkit/style_class.h"

namespace kivo::runtime {
namespace {

constexpr int kLeadingIconSize = 24;

}  // namespace

TextField::TextField(const Glib::ustring& label, Lines lines)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), lines_(lines) {
  get_style_context()->add_class("text-field");
  // The event box only listens; the row draws the fill (a windowless event box
  // draws no background).
  row_.get_style_context()->add_class("text-field-box");
  frame_.set_visible_window(false);
  frame_.add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK | Gdk::BUTTON_PRESS_MASK);
  // A click on the fill beside the text (the icon, the resting label's margins)
  // means the field.
  frame_.signal_button_press_event().connect([this](GdkEventButton*) {
    editor().grab_focus();
    return false;
  });

  Gtk::Widget& editor_widget = editor();
  editor_widget.get_style_context()->add_class("text-field-entry");
  editor_widget.set_hexpand(true);
  editor_widget.get_accessible()->set_name(label);
  if (lines_ == Lines::one) {
    entry_.set_has_frame(false);
    // Before GTK's own handlers, so that an edit can be cut or rewritten first.
    entry_.signal_insert_text().connect(sigc::mem_fun(*this, &TextField::on_entry_insert), false);
    entry_.signal_delete_text().connect(sigc::mem_fun(*this, &TextField::on_entry_delete), false);
    entry_.signal_changed().connect(sigc::mem_fun(*this, &TextField::on_user_change));
  } else {
    view_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    view_.set_accepts_tab(false);
    view_.get_buffer()->signal_insert().connect(sigc::mem_fun(*this, &TextField::on_view_insert),
                                                false);
    view_.get_buffer()->signal_changed().connect(sigc::mem_fun(*this, &TextField::on_user_change));
  }

  label_.set_text(label);
  label_.set_xalign(0);
  label_.set_halign(Gtk::ALIGN_START);
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
  label_.get_style_context()->add_class("text-field-label");
  stack_.add(editor_widget);
  stack_.add_overlay(label_);
  // The label lies over the editor; clicks on it must reach the editor.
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
  error_area_.pack_start(error_, Gtk::PACK_EXPAND_WIDGET);
  error_.show();
  error_area_.set_no_show_all(true);
  error_area_.get_accessible()->set_role(Atk::ROLE_NOTIFICATION);
  counter_.get_style_context()->add_class("text-field-counter");
  counter_.set_no_show_all(true);
  counter_.set_valign(Gtk::ALIGN_START);
  under_.pack_start(error_area_, Gtk::PACK_EXPAND_WIDGET);
  under_.pack_end(counter_, Gtk::PACK_SHRINK);
  pack_start(frame_, Gtk::PACK_SHRINK);
  pack_start(under_, Gtk::PACK_SHRINK);

  editor_widget.property_has_focus().signal_changed().connect(
      sigc::mem_fun(*this, &TextField::update_state));
  track_hover(frame_, &TextField::over_frame_);
  track_hover(editor_widget, &TextField::over_entry_);
  track_hover(trailing_, &TextField::over_trailing_);
  set_autocorrect(true);
  update_state();
  show_all_children();
}

Gtk::Widget& TextField::editor() {
  if (lines_ == Lines::one)
    return entry_;
  return view_;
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
  const auto hints = autocorrect ? Gtk::INPUT_HINT_SPELLCHECK | Gtk::INPUT_HINT_WORD_COMPLETION
                                 : Gtk::INPUT_HINT_NO_SPELLCHECK;
  entry_.set_input_hints(hints);
  view_.set_input_hints(hints);
}

void TextField::set_input_purpose(Gtk::InputPurpose purpose) {
  entry_.set_input_purpose(purpose);
  view_.set_input_purpose(purpose);
}

void TextField::set_max_length(std::size_t max_characters) {
  max_length_ = max_characters;
  counter_.show();
  update_counter();
}

void TextField::set_formatter(std::shared_ptr<const text::TextInputFormatter> formatter) {
  formatter_ = std::move(formatter);
}

void TextField::set_error_text(const std::optional<Glib::ustring>& text) {
  error_.set_text(text.value_or(""));
  error_area_.get_accessible()->set_name(text.value_or(""));
  error_area_.set_visible(text.has_value());
  // Read again with the field's name whenever the field gets the focus.
  editor().get_accessible()->set_description(text.value_or(""));
  set_style_class(row_, "error", text.has_value());
}

std::optional<Glib::ustring> TextField::error_text() const {
  if (!error_area_.get_visible())
    return std::nullopt;
  return error_.get_text();
}

Glib::ustring TextField::text() const {
  if (lines_ == Lines::one)
    return entry_.get_text();
  return view_.get_buffer()->get_text();
}

void TextField::set_text(const Glib::ustring& text) {
  before_edit_.reset();
  deletion_pending_.disconnect();
  programmatic_ = true;
  if (lines_ == Lines::one)
    entry_.set_text(text);
  else
    view_.get_buffer()->set_text(text);
  programmatic_ = false;
  update_counter();
  update_state();
}

text::TextEditingValue TextField::entry_value() const {
  const int cursor = entry_.get_position();
  return {entry_.get_text().raw(), cursor, cursor};
}

void TextField::on_entry_insert(const Glib::ustring& inserted, int* position) {
  if (programmatic_)
    return;
  const Glib::ustring old = entry_.get_text();
  const Glib::ustring before = old.substr(0, static_cast<Glib::ustring::size_type>(*position));
  const Glib::ustring after = old.substr(static_cast<Glib::ustring::size_type>(*position));
  Glib::ustring allowed = inserted;
  if (max_length_)
    allowed = std::string(
        text::fittingInsertion(before.raw(), inserted.raw(), after.raw(), *max_length_));
  const int cursor = *position + static_cast<int>(allowed.size());
  text::TextEditingValue edited{(before + allowed + after).raw(), cursor, cursor};
  // Typing over a selection deletes it first: the edit began before that.
  const text::TextEditingValue start = before_edit_.value_or(entry_value());
  before_edit_.reset();
  deletion_pending_.disconnect();
  text::TextEditingValue shown = formatter_ ? formatter_->formatEditUpdate(start, edited) : edited;
  if (allowed == inserted && shown == edited)
    return;
  show_instead(shown);
  // GTK puts the cursor where the insertion says it ended.
  *position = shown.baseOffset;
  g_signal_stop_emission_by_name(entry_.gobj(), "insert-text");
}

// GTK types over a selection by deleting it and then inserting at the place it
// left, one after the other within one event: formatting the deletion at once
// would move that place. A deletion is therefore formatted once the event is
// handled, unless an insertion follows first and formats the whole edit.
void TextField::on_entry_delete(int start, int /*end*/) {
  if (programmatic_ || !formatter_)
    return;
  if (!before_edit_)
    before_edit_ = entry_value();
  cursor_after_edit_ = start;
  if (!deletion_pending_.connected())
    deletion_pending_ = Glib::signal_idle().connect(
        sigc::mem_fun(*this, &TextField::format_deletion), Glib::PRIORITY_HIGH_IDLE);
}

bool TextField::format_deletion() {
  const text::TextEditingValue before = *before_edit_;
  before_edit_.reset();
  const text::TextEditingValue edited{entry_.get_text().raw(), cursor_after_edit_,
                                      cursor_after_edit_};
  const text::TextEditingValue shown = formatter_->formatEditUpdate(before, edited);
  if (shown != edited)
    show_instead(shown);
  return false;
}

void TextField::show_instead(const text::TextEditingValue& value) {
  programmatic_ = true;
  entry_.set_text(value.text);
  entry_.set_position(value.baseOffset);
  programmatic_ = false;
  on_user_change();
}

void TextField::on_view_insert(const Gtk::TextBuffer::iterator& at, const Glib::ustring& inserted,
                               int) {
  if (programmatic_ || !max_length_)
    return;
  auto buffer = view_.get_buffer();
  const Glib::ustring before = buffer->get_text(buffer->begin(), at);
  const Glib::ustring after = buffer->get_text(at, buffer->end());
  const std::string allowed(
      text::fittingInsertion(before.raw(), inserted.raw(), after.raw(), *max_length_));
  if (allowed.size() == inserted.bytes())
    return;
  // The caller's iterator must end up behind what was inserted, as after GTK's own
  // insertion; the buffer's own insert moves it there.
  g_signal_stop_emission_by_name(buffer->gobj(), "insert-text");
  if (!allowed.empty())
    gtk_text_buffer_insert(buffer->gobj(), const_cast<GtkTextIter*>(at.gobj()), allowed.data(),
                           static_cast<int>(allowed.size()));
}

void TextField::on_user_change() {
  update_counter();
  update_state();
  if (!programmatic_)
    edited_.emit();
}

void TextField::update_counter() {
  if (!max_length_)
    return;
  counter_.set_text(std::to_string(text::countGraphemes(text().raw())) + "/" +
                    std::to_string(*max_length_));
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
  const bool focused = editor().has_focus();
  const bool hovered = over_frame_ || over_entry_ || over_trailing_;
  floating_ = focused || !text().empty();
  label_focused_ = focused && !hovered;
  set_style_class(row_, "focused", focused);
  set_style_class(label_, "floating", floating_);
  set_style_class(label_, "focused", label_focused_);
  // Resting, the label stands in the middle of the field like a placeholder.
  label_.set_valign(floating_ ? Gtk::ALIGN_START : Gtk::ALIGN_CENTER);
}

}  // namespace kivo::runtime
