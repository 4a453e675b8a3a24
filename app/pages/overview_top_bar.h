#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>
#include <sigc++/slot.h>

#include <functional>

#include "app/core/session.h"
#include "app/ui/search_bar.h"
#include "runtime/toolkit/collapsing_top_bar.h"
#include "runtime/toolkit/icon_button.h"

namespace kivo {

// The collapsing top bar of both overviews, with what it packs into its own
// slots: in wide windows the search field in the title row; in narrow ones the
// theme toggle and the title in the title row and the search field in the
// strip below it. The export, about and account buttons sit at the row's end.
// Which icons it shows follows the session (signed in, theme mode) as it changes.
class MainSliverAppBar : public runtime::CollapsingTopBar {
 public:
  struct Parameters {
    std::function<void(const Glib::ustring&)> searchCallback;
    std::function<void()> themeCallback;
    std::function<void()> exportCallback;
    // Tracked by the home shell it belongs to: a sign-in that ends after the
    // shell is gone does not call into it.
    sigc::slot<void(bool)> updateLoggedIn;
    Glib::ustring searchHintText;
  };

  // `filterIconButton` stays the overview's; the bar shows it in the search field.
  // `session` outlives the bar.
  MainSliverAppBar(Session& session, Gtk::Widget& filterIconButton, Parameters parameters);
  ~MainSliverAppBar() override;
  MainSliverAppBar(const MainSliverAppBar&) = delete;
  MainSliverAppBar& operator=(const MainSliverAppBar&) = delete;

  // Moves the controls to the layout of wide or narrow windows.
  void setWidescreen(bool widescreen);
  // What is left of the bar once its list has scrolled far enough: the search
  // strip of narrow windows, the whole row of wide ones.
  [[nodiscard]] double pinnedHeight() const;

  [[nodiscard]] BusinessSearchBar& searchBar() { return searchBar_; }
  [[nodiscard]] Gtk::Label& title() { return title_; }
  [[nodiscard]] runtime::IconButton& themeButton() { return themeButton_; }
  [[nodiscard]] runtime::IconButton& exportButton() { return exportButton_; }
  [[nodiscard]] runtime::IconButton& aboutButton() { return aboutButton_; }
  [[nodiscard]] runtime::IconButton& accountButton() { return accountButton_; }

 private:
  void _layout();
  void _showSessionState();
  void _onAccountPressed();

  Session& session_;
  // Declared before the search bar, which is built from its hint text.
  Parameters parameters_;
  Gtk::Box leading_{Gtk::ORIENTATION_HORIZONTAL};
  runtime::IconButton themeButton_;
  Gtk::Label title_{"Velmora"};
  BusinessSearchBar searchBar_;
  Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL};
  runtime::IconButton exportButton_;
  runtime::IconButton aboutButton_;
  runtime::IconButton accountButton_;
  sigc::connection loggedInConnection_;
  sigc::connection themeModeConnection_;
};

}  // namespace kivo
