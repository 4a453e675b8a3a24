#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>

#include <functional>

#include "runtime/toolkit/icon.h"
#include "runtime/toolkit/icon_button.h"
#include "runtime/toolkit/window_key_hook.h"

namespace kivo {

// The search field of both overviews: a rounded field with a magnifier, the
// hint, a clear button while it holds text, and the overview's filter button
// at its end. It keeps only the text being typed; the overview keeps the
// search that is applied. Ctrl+F puts the focus in it while it is on screen.
class BusinessSearchBar : public Gtk::Box {
 public:
  static constexpr int kWidth = 450;
  static constexpr int kHeight = 50;

  // `filterIconButton` is the overview's own button, shown unchanged; the
  // overview keeps owning it. `searchCallback` gets the whole text after every
  // change by the user, and "" once when the clear button is pressed.
  BusinessSearchBar(const Glib::ustring& searchHintText, Gtk::Widget& filterIconButton,
                    std::function<void(const Glib::ustring&)> searchCallback);
  ~BusinessSearchBar() override;

  [[nodiscard]] Gtk::Entry& entry() { return entry_; }
  [[nodiscard]] runtime::IconButton& clearButton() { return clear_; }

 protected:
  // Natural width 450, and narrower where its place is narrower.
  void get_preferred_width_vfunc(int& minimum_width, int& natural_width) const override;

 private:
  void onChanged();
  void onClear();
  bool onKey(GdkEventKey* event);

  runtime::Icon magnifier_;
  Gtk::Entry entry_;
  runtime::IconButton clear_;
  Gtk::Widget& filterIconButton_;
  std::function<void(const Glib::ustring&)> searchCallback_;
  runtime::WindowKeyHook keys_;
};

}  // namespace kivo
