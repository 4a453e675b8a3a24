#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/textview.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <cstddef>
#include <memory>
#include <optional>

#include "runtime/text/text_input_formatter.h"
#include "runtime/toolkit/icon.h"

namespace kivo::runtime {

// A filled text field: an optional leading icon, the editor with its label
// (resting in the middle while the field is empty and unfocused, floating small
// above the text otherwise), an optional trailing widget (a show/hide button, a
// clear button) and, under the field, an error text and a character counter.
//
// The editor is a one-line entry, or for Lines::several a text view that wraps
// and grows with its text (Tab still moves the focus on; Enter starts a line).
//
// A length limit counts characters as a reader sees them (text::countGraphemes):
// typing or pasting stops at the limit, a paste is cut at a character boundary,
// and the counter "typed/allowed" shows under the field's end. An input formatter
// (one-line fields) rewrites every edit the user makes; texts set by the program
// are neither limited nor formatted.
//
// The label's colour follows the theme: the focused-label colour while the field has
// the keyboard focus and the pointer is not over it, the label colour otherwise.
// Style classes: text-field, text-field-box (the fill; focused, error), text-field-entry
// (both editors), text-field-label (floating, focused), text-field-error,
// text-field-counter.
class TextField : public Gtk::Box {
 public:
  enum class Lines { one, several };

  explicit TextField(const Glib::ustring& label, Lines lines = Lines::one);

  void set_leading_icon(char32_t codepoint);
  // The widget sits at the end of the field, inside its fill; a managed widget is
  // owned by the field.
  void set_trailing(Gtk::Widget& widget);
  // Obscured text shows a bullet per character and is never offered to input
  // methods as words (one-line fields).
  void set_obscured(bool obscured);
  [[nodiscard]] bool obscured() const { return !entry_.get_visibility(); }
  // Spelling correction and word completion of the input method.
  void set_autocorrect(bool autocorrect);
  // The keyboard an input method offers: addresses, telephone numbers, e-mail.
  void set_input_purpose(Gtk::InputPurpose purpose);
  // At most `max_characters` characters as a reader counts them, with the counter.
  void set_max_length(std::size_t max_characters);
  [[nodiscard]] std::optional<std::size_t> max_length() const { return max_length_; }
  // Rewrites each edit of the user (one-line fields).
  void set_formatter(std::shared_ptr<const text::TextInputFormatter> formatter);
  // Shown in the error colour under the field, which then draws its line and label
  // in that colour too; nothing hides it.
  void set_error_text(const std::optional<Glib::ustring>& text);
  [[nodiscard]] std::optional<Glib::ustring> error_text() const;

  [[nodiscard]] Glib::ustring text() const;
  // Sets the text as the program's, not the user's: no limit, no formatter, and
  // signal_edited() is not emitted.
  void set_text(const Glib::ustring& text);
  [[nodiscard]] Glib::ustring label() const { return label_.get_text(); }
  [[nodiscard]] bool label_floating() const { return floating_; }
  [[nodiscard]] bool label_focused() const { return label_focused_; }
  [[nodiscard]] Glib::ustring counter_text() const { return counter_.get_text(); }

  // Emitted after each change of the text by the user, once the limit and the
  // formatter have done their work.
  sigc::signal<void()>& signal_edited() { return edited_; }

  [[nodiscard]] Lines lines() const { return lines_; }
  // The one-line editor (Lines::one).
  [[nodiscard]] Gtk::Entry& entry() { return entry_; }
  // The several-lines editor (Lines::several).
  [[nodiscard]] Gtk::TextView& text_view() { return view_; }
  // Whichever editor the field has: what takes the keyboard focus.
  [[nodiscard]] Gtk::Widget& editor();
  [[nodiscard]] Icon* leading_icon() { return leading_ ? &*leading_ : nullptr; }

 private:
  void track_hover(Gtk::Widget& widget, bool TextField::*inside);
  void update_state();
  void update_counter();
  void on_entry_insert(const Glib::ustring& inserted, int* position);
  void on_entry_delete(int start, int end);
  void on_view_insert(const Gtk::TextBuffer::iterator& at, const Glib::ustring& inserted, int);
  void on_user_change();
  bool format_deletion();
  // Puts `value` in the entry in place of the edit GTK was about to make.
  void show_instead(const text::TextEditingValue& value);
  [[nodiscard]] text::TextEditingValue entry_value() const;

  Lines lines_;
  Gtk::EventBox frame_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
  std::optional<Icon> leading_;
  Gtk::Overlay stack_;
  Gtk::Entry entry_;
  Gtk::TextView view_;
  Gtk::Label label_;
  Gtk::Box trailing_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box under_{Gtk::ORIENTATION_HORIZONTAL};
  // Around the error text: a notification, which screen readers speak when
  // it appears.
  Gtk::Box error_area_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label error_;
  Gtk::Label counter_;
  std::optional<std::size_t> max_length_;
  std::shared_ptr<const text::TextInputFormatter> formatter_;
  // Set while the program, not the user, changes the text.
  bool programmatic_ = false;
  // The entry's value before a deletion by the user that is not formatted yet,
  // where the deletion left the cursor, and the formatting to come.
  std::optional<text::TextEditingValue> before_edit_;
  int cursor_after_edit_ = 0;
  sigc::connection deletion_pending_;
  sigc::signal<void()> edited_;
  // The pointer's place, per widget with a window of its own that it crosses into.
  bool over_frame_ = false;
  bool over_entry_ = false;
  bool over_trailing_ = false;
  bool floating_ = false;
  bool label_focused_ = false;
};

}  // namespace kivo::runtime
