#include "runtime/toolkit/dropdown.h"

#include <atkmm/object.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>

#include "runtime/toolkit/style_class.h"

namespace kivo::runtime {
namespace {

constexpr char32_t kArrowDropDown = 0xE5C5;

}  // namespace

Dropdown::Dropdown(const Glib::ustring& label)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), arrow_(kArrowDropDown), popover_(button_) {
  get_style_context()->add_class("dropdown");
  button_.get_style_context()->add_class("text-field-box");
  button_.set_relief(Gtk::RELIEF_NONE);
  button_.get_accessible()->set_name(label);
  label_.set_text(label);
  label_.set_xalign(0);
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
  label_.get_style_context()->add_class("text-field-label");
  value_.set_xalign(0);
  value_.set_ellipsize(Pango::ELLIPSIZE_END);
  value_.get_style_context()->add_class("dropdown-value");
  value_.set_no_show_all(true);
  texts_.set_valign(Gtk::ALIGN_CENTER);
  texts_.pack_start(label_, Gtk::PACK_SHRINK);
  texts_.pack_start(value_, Gtk::PACK_SHRINK);
  arrow_.set_valign(Gtk::ALIGN_CENTER);
  row_.pack_start(texts_, Gtk::PACK_EXPAND_WIDGET);
  row_.pack_end(arrow_, Gtk::PACK_SHRINK);
  button_.add(row_);
  button_.signal_clicked().connect(sigc::mem_fun(*this, &Dropdown::open));

  error_.get_style_context()->add_class("text-field-error");
  error_.set_xalign(0);
  error_.set_line_wrap(true);
  error_.set_no_show_all(true);
  // Spoken when it appears, as the text fields' errors are.
  error_.get_accessible()->set_role(Atk::ROLE_NOTIFICATION);
  pack_start(button_, Gtk::PACK_SHRINK);
  pack_start(error_, Gtk::PACK_SHRINK);

  list_.get_style_context()->add_class("dropdown-list");
  list_.set_selection_mode(Gtk::SELECTION_NONE);
  list_.set_activate_on_single_click(true);
  list_.signal_row_activated().connect(
      [this](Gtk::ListBoxRow* row) { choose(static_cast<std::size_t>(row->get_index())); });
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_propagate_natural_height(true);
  scroller_.add(list_);
  scroller_.show_all();
  // A popover's only reference is its floating one until the window it shows in
  // sinks it, and that window drops it when the picker leaves it: held here, it
  // lives exactly as long as the picker, whose destruction releases it.
  g_object_ref_sink(popover_.gobj());
  popover_.add(scroller_);
  popover_.set_position(Gtk::POS_BOTTOM);
  popover_.get_style_context()->add_class("dropdown-popover");
  show_all_children();
  show_choice();
}

// The choice is kept by index, not by text: with entry 1 chosen, the picker shows whatever label
// now stands at 1, while a chosen 4 is cleared when only 3 labels come. Neither case emits
// chosen_.
void Dropdown::set_entries(const std::vector<Glib::ustring>& labels) {
  labels_ = labels;
  for (auto* row : list_.get_children())
    list_.remove(*row);
  for (const auto& text : labels_) {
    auto* entry = Gtk::make_managed<Gtk::Label>(text);
    entry->set_xalign(0);
    entry->set_ellipsize(Pango::ELLIPSIZE_END);
    entry->get_style_context()->add_class("dropdown-entry");
    list_.append(*entry);
  }
  list_.show_all();
  if (selected_ && *selected_ >= labels_.size())
    selected_.reset();
  show_choice();
}

void Dropdown::set_selected(std::optional<std::size_t> index) {
  selected_ = index && *index < labels_.size() ? index : std::nullopt;
  show_choice();
}

void Dropdown::set_max_list_height(int height) {
  max_list_height_ = height;
}

void Dropdown::set_error_text(const std::optional<Glib::ustring>& text) {
  error_.set_text(text.value_or(""));
  error_.set_visible(text.has_value());
  set_style_class(button_, "error", text.has_value());
  show_choice();
}

// Visibility tells an empty error text from none. get_visible() reads the label's own flag, so the
// answer holds while the screen around it is hidden.
std::optional<Glib::ustring> Dropdown::error_text() const {
  if (!error_.get_visible())
    return std::nullopt;
  return error_.get_text();
}

void Dropdown::open() {
  if (labels_.empty())
    return;
  // As wide as the picker, and only as high as the entries need up to the bound.
  scroller_.set_size_request(std::max(button_.get_allocated_width(), 1), -1);
  scroller_.set_max_content_height(max_list_height_);
  popover_.popup();
  auto* row = list_.get_row_at_index(static_cast<int>(selected_.value_or(0)));
  if (row != nullptr)
    row->grab_focus();
}

// An index beyond the entries is ignored, which also catches the -1 of a row outside the list, a
// huge number once cast to size_t. The signal comes last, so a handler finds the new selection in
// place.
void Dropdown::choose(std::size_t index) {
  if (index >= labels_.size())
    return;
  selected_ = index;
  show_choice();
  popover_.popdown();
  chosen_.emit(index);
}

void Dropdown::show_choice() {
  const bool chosen = selected_.has_value();
  value_.set_text(chosen ? labels_[*selected_] : Glib::ustring());
  value_.set_visible(chosen);
  set_style_class(label_, "floating", chosen);
  // Read after the picker's name when it gets the focus: the choice, or else
  // what is wrong with having none.
  button_.get_accessible()->set_description(chosen ? labels_[*selected_] : error_.get_text());
}

}  // namespace kivo::runtime
