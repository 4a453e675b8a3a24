#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>
#include <sigc++/slot.h>
#include <sigc++/trackable.h>

#include <functional>

#include "app/ui/search_bar.h"
#include "runtime/toolkit/collapsing_top_bar.h"
#include "runtime/toolkit/icon_button.h"

namespace kivo {

// What the about dialog shows and opens.
inline constexpr const char* kRepositoryAddress = "https://git.velmora.example/velmora/velmora";
inline constexpr const char* kContactEmail = "careers@velmora.example";

// The collapsing top bar of both overviews. It fills the slots of the page's
// pinned bar: in wide windows the search field in the title row; in narrow ones
// the theme toggle and the title in the title row and the search field in the
// strip below it. The export, about and account buttons sit at the row's end.
// Which icons it shows follows the session (signed in, theme mode) as it changes.
class MainSliverAppBar : public sigc::trackable {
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
  MainSliverAppBar(runtime::CollapsingTopBar& bar, Gtk::Widget& filterIconButton,
                   Parameters parameters);
  ~MainSliverAppBar();
  MainSliverAppBar(const MainSliverAppBar&) = delete;
  MainSliverAppBar& operator=(const MainSliverAppBar&) = delete;

  void setWidescreen(bool widescreen);
  [[nodiscard]] bool widescreen() const { return bar_.widescreen(); }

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
  void _showAboutDialog();
  void _showAccountDialog();

  runtime::CollapsingTopBar& bar_;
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
