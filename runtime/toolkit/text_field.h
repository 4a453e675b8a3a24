#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <optional>

#include "runtime/toolkit/icon.h"

namespace kivo::runtime {

// A filled text field: an optional leading icon, the entry with its label (resting
// in the middle while the field is empty and unfocused, floating small above the
// text otherwise), an optional trailing widget (a show/hide button, a clear button)
// and an error text under the field.
//
// The label's colour follows the theme: the focused-label colour while the field has
// the keyboard focus and the pointer is not over it, the label colour otherwise.
class TextField : public Gtk::Box {
 public:
  explicit TextField(const Glib::ustring& label);

  void set_leading_icon(char32_t codepoint);
  // The widget sits at the end of the field, inside its fill; a managed widget is
  // owned by the field.
  void set_trailing(Gtk::Widget& widget);
  // Obscured text shows a bullet per character and is never offered to input
  // methods as words.
  void set_obscured(bool obscured);
  [[nodiscard]] bool obscured() const { return !entry_.get_visibility(); }
  // Spelling correction and word completion of the input method.
  void set_autocorrect(bool autocorrect);
  // Shown in the error colour under the field, which then draws its line and label
  // in that colour too; nothing hides it.
  void set_error_text(const std::optional<Glib::ustring>& text);
  [[nodiscard]] std::optional<Glib::ustring> error_text() const;

  [[nodiscard]] Glib::ustring text() const { return entry_.get_text(); }
  void set_text(const Glib::ustring& text) { entry_.set_text(text); }
  [[nodiscard]] Glib::ustring label() const { return label_.get_text(); }
  [[nodiscard]] bool label_floating() const { return floating_; }
  [[nodiscard]] bool label_focused() const { return label_focused_; }

  [[nodiscard]] Gtk::Entry& entry() { return entry_; }
  [[nodiscard]] Icon* leading_icon() { return leading_ ? &*leading_ : nullptr; }

 private:
  void track_hover(Gtk::Widget& widget, bool TextField::*inside);
  void update_state();

  Gtk::EventBox frame_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
  std::optional<Icon> leading_;
  Gtk::Overlay stack_;
  Gtk::Entry entry_;
  Gtk::Label label_;
  Gtk::Box trailing_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label error_;
  // The pointer's place, per widget with a window of its own that it crosses into.
  bool over_frame_ = false;
  bool over_entry_ = false;
  bool over_trailing_ = false;
  bool floating_ = false;
  bool label_focused_ = false;
};

}  // namespace kivo::runtime
