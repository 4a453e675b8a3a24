/*
 * Builds the search field as one row and routes each edit through one path: a change in the entry
 * shows or hides the clear button, then hands the whole text to the callback. Clearing only
 * empties the entry, so it takes that same path. A key hook on this widget moves the focus to the
 * entry on Ctrl+F.
 */
#include "app/ui/search_bar.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <utility>

#include "app/ui/app_icons.h"

namespace kivo {

BusinessSearchBar::BusinessSearchBar(const Glib::ustring& searchHintText,
                                     Gtk::Widget& filterIconButton,
                                     std::function<void(const Glib::ustring&)> searchCallback)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      magnifier_(icons::kSearch),
      clear_(icons::kClose, "Clear search"),
      filterIconButton_(filterIconButton),
      searchCallback_(std::move(searchCallback)),
      keys_(*this, runtime::WindowKeyHook::Phase::unhandled,
            sigc::mem_fun(*this, &BusinessSearchBar::onKey)) {
  get_style_context()->add_class("search-bar");
  set_size_request(-1, kHeight);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);

  magnifier_.set_margin_start(8);
  entry_.set_placeholder_text(searchHintText);
  entry_.set_has_frame(false);
  entry_.set_hexpand(true);
  entry_.set_width_chars(4);
  entry_.get_accessible()->set_name(searchHintText);
  entry_.signal_changed().connect(sigc::mem_fun(*this, &BusinessSearchBar::onChanged));
  clear_.signal_clicked().connect(sigc::mem_fun(*this, &BusinessSearchBar::onClear));
  // Keeps a show_all() on the window from revealing the button over an empty entry; set_visible()
  // in onChanged still works.
  clear_.set_no_show_all(true);

  pack_start(magnifier_, Gtk::PACK_SHRINK);
  pack_start(entry_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(clear_, Gtk::PACK_SHRINK);
  pack_start(filterIconButton_, Gtk::PACK_SHRINK);
  magnifier_.show();
  entry_.show();
  filterIconButton_.show();
}

// Done while the box still exists, because destroying a GTK container destroys the children left
// in it.
BusinessSearchBar::~BusinessSearchBar() {
  // The filter button belongs to the overview; it only lent it.
  remove(filterIconButton_);
}

void BusinessSearchBar::get_preferred_width_vfunc(int& minimum_width, int& natural_width) const {
  Gtk::Box::get_preferred_width_vfunc(minimum_width, natural_width);
  // The natural width must not fall below the minimum: a minimum of 500 gives 500, not 450.
  natural_width = std::max(minimum_width, kWidth);
}

void BusinessSearchBar::onChanged() {
  const Glib::ustring text = entry_.get_text();
  clear_.set_visible(!text.empty());
  if (searchCallback_)
    searchCallback_(text);
}

void BusinessSearchBar::onClear() {
  // Emptying the entry reports "" through onChanged, once.
  entry_.set_text("");
  entry_.grab_focus();
}

bool BusinessSearchBar::onKey(GdkEventKey* event) {
  // The mask drops Caps Lock and Num Lock. Caps Lock can still turn the key into F, so both cases
  // are tested; Ctrl+Shift+F fails the exact comparison.
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers != GDK_CONTROL_MASK || (event->keyval != GDK_KEY_f && event->keyval != GDK_KEY_F))
    return false;
  entry_.grab_focus();
  return true;
}

}  // namespace kivo
