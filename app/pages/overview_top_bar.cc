/*
 * Fills the collapsing top bar of an overview page and rearranges it between narrow and wide
 * windows. The constructor builds each widget once; _layout() then only moves the search field,
 * title and theme button between parents. Presses go out through the callbacks in parameters_ or
 * open dialogs, while changes of the session's sign-in state and theme mode come back through
 * _showSessionState().
 */
#include "app/pages/overview_top_bar.h"

#include <gtkmm/stylecontext.h>

#include <limits>
#include <utility>

#include "app/pages/push_sign_in.h"
#include "app/ui/about_dialog.h"
#include "app/ui/account_dialog.h"
#include "app/ui/app_icons.h"
#include "runtime/toolkit/collapsing_top_bar_geometry.h"

namespace kivo {

MainSliverAppBar::MainSliverAppBar(Session& session, Gtk::Widget& filterIconButton,
                                   Parameters parameters)
    : session_(session),
      parameters_(std::move(parameters)),
      themeButton_(icons::themeModeIcon(session_.themeMode.value()), "Switch theme"),
      searchBar_(parameters_.searchHintText, filterIconButton, parameters_.searchCallback),
      exportButton_(icons::kDownload, "Export"),
      aboutButton_(icons::kHelp, "About"),
      accountButton_(icons::kLogin, "Sign in") {
  title_.get_style_context()->add_class("app-bar-title");
  leading_.pack_start(themeButton_, Gtk::PACK_SHRINK);
  leading_.set_margin_start(4);
  actions_.pack_start(exportButton_, Gtk::PACK_SHRINK);
  actions_.pack_start(aboutButton_, Gtk::PACK_SHRINK);
  actions_.pack_start(accountButton_, Gtk::PACK_SHRINK);
  actions_.set_margin_end(4);
  actions_.show_all();
  leading_.show_all();
  title_.show();
  searchBar_.show();

  // The callbacks may be left unset, and calling an empty std::function would throw.
  themeButton_.signal_clicked().connect([this] {
    if (parameters_.themeCallback)
      parameters_.themeCallback();
  });
  exportButton_.signal_clicked().connect([this] {
    if (parameters_.exportCallback)
      parameters_.exportCallback();
  });
  aboutButton_.signal_clicked().connect([this] { showAboutDialog(*this); });
  accountButton_.signal_clicked().connect(
      sigc::mem_fun(*this, &MainSliverAppBar::_onAccountPressed));
  loggedInConnection_ = session_.loggedIn.signal_changed().connect(
      sigc::mem_fun(*this, &MainSliverAppBar::_showSessionState));
  themeModeConnection_ = session_.themeMode.signal_changed().connect(
      sigc::mem_fun(*this, &MainSliverAppBar::_showSessionState));

  // The actions are packed once and stay in the title row in both layouts, so _layout() leaves
  // them alone.
  title_row().pack_end(actions_, Gtk::PACK_SHRINK);
  _showSessionState();
  // Called directly because setWidescreen() returns early when the mode is unchanged, which would
  // leave the first layout undone.
  _layout();
}

MainSliverAppBar::~MainSliverAppBar() {
  // The session outlives the bar, so its signals must stop calling here before the members go.
  loggedInConnection_.disconnect();
  themeModeConnection_.disconnect();
}

void MainSliverAppBar::setWidescreen(bool widescreen) {
  if (widescreen == this->widescreen())
    return;
  set_widescreen(widescreen);
  _layout();
}

double MainSliverAppBar::pinnedHeight() const {
  // The largest double stands for a bar scrolled as far as possible, which gives the height that
  // remains when collapsed. It depends on the width mode, so callers ask again after
  // setWidescreen().
  return runtime::collapsing_top_bar_geometry(std::numeric_limits<double>::max(), widescreen())
      .height;
}

void MainSliverAppBar::_layout() {
  Gtk::Box& row = title_row();
  // The same search field moves between the title row and the strip, so the
  // text typed so far stays with the search the overview applies.
  if (auto* parent = searchBar_.get_parent())
    parent->remove(searchBar_);
  // A GTK widget has one parent at a time and must leave it before being packed again. The check
  // covers the first call and the change from wide to narrow, when these two have no parent.
  if (leading_.get_parent() != nullptr)
    row.remove(leading_);
  if (title_.get_parent() != nullptr)
    row.remove(title_);
  // Wide windows put the search field in the title row's centre and leave out the title and theme
  // button.
  if (widescreen()) {
    searchBar_.set_margin_top(0);
    searchBar_.set_margin_bottom(0);
    searchBar_.set_margin_start(8);
    searchBar_.set_margin_end(8);
    row.set_center_widget(searchBar_);
  } else {
    // Narrow windows bring the title and theme button back, and the search field goes to the strip
    // with a margin on all sides.
    row.pack_start(leading_, Gtk::PACK_SHRINK);
    row.set_center_widget(title_);
    searchBar_.set_margin_top(10);
    searchBar_.set_margin_bottom(10);
    searchBar_.set_margin_start(10);
    searchBar_.set_margin_end(10);
    strip().set_center_widget(searchBar_);
  }
}

// Serves both session signals, so it reads both values afresh instead of relying on which one
// changed.
void MainSliverAppBar::_showSessionState() {
  themeButton_.icon().set_codepoint(icons::themeModeIcon(session_.themeMode.value()));
  const bool loggedIn = session_.loggedIn.value();
  accountButton_.icon().set_codepoint(loggedIn ? icons::kAccountCircle : icons::kLogin);
  accountButton_.set_label_text(loggedIn ? "Account" : "Sign in");
}

void MainSliverAppBar::_onAccountPressed() {
  // The sign-in state is read at the press, and both branches pass on the same updateLoggedIn
  // slot.
  if (session_.loggedIn.value())
    showAccountDialog(*this, session_, parameters_.updateLoggedIn);
  else
    pushSignInPage(*this, session_, parameters_.updateLoggedIn);
}

}  // namespace kivo
