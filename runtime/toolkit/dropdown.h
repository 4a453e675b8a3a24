#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/signal.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "runtime/toolkit/icon.h"

namespace kivo::runtime {

// A dropdown picker in the look of the filled text field: its label (resting in
// the middle while nothing is chosen, floating small above the choice
// otherwise), the chosen entry's text, a drop arrow, and an error text under it.
// Pressing it (pointer, Enter or Space) opens the list of entries under it, as
// wide as the picker and at most the list height high, scrolling beyond; the
// arrow keys move in the list, Enter or a click chooses, Escape closes it.
//
// Entries are addressed by their index. Style classes: dropdown, text-field-box
// (the fill; error), dropdown-value, text-field-label (floating),
// text-field-error, dropdown-popover (the list's surface), dropdown-list.
class Dropdown : public Gtk::Box {
 public:
  static constexpr int kDefaultMaxListHeight = 300;

  explicit Dropdown(const Glib::ustring& label);

  void set_entries(const std::vector<Glib::ustring>& labels);
  [[nodiscard]] std::size_t entry_count() const { return labels_.size(); }
  // Chooses as the program: signal_chosen() is not emitted.
  void set_selected(std::optional<std::size_t> index);
  [[nodiscard]] std::optional<std::size_t> selected() const { return selected_; }
  // The list is at most this high.
  void set_max_list_height(int height);
  // Shown in the error colour under the picker; nothing hides it.
  void set_error_text(const std::optional<Glib::ustring>& text);
  [[nodiscard]] std::optional<Glib::ustring> error_text() const;

  // Opens the list; choose(i) is what a click on entry i does.
  void open();
  void choose(std::size_t index);
  [[nodiscard]] bool is_open() const { return popover_.get_visible(); }

  // The user chose entry `index` (also when it was chosen already).
  sigc::signal<void(std::size_t)>& signal_chosen() { return chosen_; }

  [[nodiscard]] Gtk::Button& button() { return button_; }
  [[nodiscard]] Gtk::ListBox& list() { return list_; }

 private:
  void show_choice();

  Gtk::Button button_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label label_;
  Gtk::Label value_;
  Icon arrow_;
  Gtk::Label error_;
  Gtk::Popover popover_;
  Gtk::ScrolledWindow scroller_;
  Gtk::ListBox list_;
  std::vector<Glib::ustring> labels_;
  std::optional<std::size_t> selected_;
  int max_list_height_ = kDefaultMaxListHeight;
  sigc::signal<void(std::size_t)> chosen_;
};

}  // namespace kivo::runtime
