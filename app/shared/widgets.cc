/*
 * Provides the search field and the controls of the overviews' top bar, together with the about
 * and account dialogs. MainSliverAppBar does not own the bar it fills: it packs its widgets into
 * that bar's title row and strip, and moves them when the width mode changes. Typing goes from the
 * entry through onChanged to the search callback, and presses go to the callbacks in parameters_,
 * a dialog or the sign-in page. The login and theme values are shared through globalVars, whose
 * change signals refresh the icons.
 */
#include "app/shared/widgets.h"

#include <gdk/gdkkeysyms.h>
#include <gdkmm/cursor.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "app/pages/signin_page.h"
#include "app/shared/app_icons.h"
#include "app/shared/global_vars.h"
#include "app/shared/jwt_payload.h"
#include "app/shared/remembered_sign_in.h"
#include "runtime/services/service_registry.h"
#include "runtime/services/url_launcher.h"
#include "runtime/toolkit/dialog.h"
#include "runtime/toolkit/navigator.h"
#include "runtime/toolkit/overlay_layer.h"

namespace kivo {

namespace {

constexpr const char* kWelcomeText =
    "Welcome to Velmora, a comprehensive directory of the local businesses and community "
    "partners that work with our school's career department, and of the jobs, internships "
    "and apprenticeships that they offer.\n";

// The look of the program's own widgets, on the theme's colour roles.
void installWidgetsStyle(const Glib::RefPtr<Gdk::Screen>& screen) {
  // One provider serves the whole program: after the first success further calls return at once. A
  // null screen leaves it unset, so a later call can still install the style.
  static Glib::RefPtr<Gtk::CssProvider> provider;
  if (provider || !screen)
    return;
  provider = Gtk::CssProvider::create();
  provider->load_from_data(R"css(
.search-bar { background-color: @surface_container; color: @on_surface; border-radius: 25px;
  padding: 0 4px 0 8px; }
.search-bar entry { background: none; border: none; box-shadow: none; color: @on_surface;
  min-height: 0; padding: 0 8px; }
.app-bar-title { font-size: 22px; }
button.link-block { background: none; border: none; box-shadow: none; padding: 0;
  color: @on_surface; }
button.link-block:focus { outline: 1px dashed @primary; }
.link-text { color: #2196f3; }
)css");
  // At application priority these rules win over the theme's, while a user's own stylesheet still
  // wins over them.
  Gtk::StyleContext::add_provider_for_screen(screen, provider,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Without a registered launcher the press has no effect.
void launchUri(const std::string& uri) {
  if (auto launcher = runtime::ServiceRegistry::instance().get<runtime::UrlLauncher>())
    launcher->launch(uri);
}

// A block of the about dialog: a caption above an address in blue; a click, or
// Enter while it has the focus, opens `uri`.
Gtk::Button& linkBlock(const Glib::ustring& caption, const Glib::ustring& address,
                       const std::string& uri) {
  // Managed, like the widgets inside it: the container that the caller packs the button into takes
  // over its lifetime.
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->get_style_context()->add_class("link-block");
  button->set_relief(Gtk::RELIEF_NONE);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* top = Gtk::make_managed<Gtk::Label>(caption);
  auto* link = Gtk::make_managed<Gtk::Label>(address);
  top->set_xalign(0);
  link->set_xalign(0);
  link->get_style_context()->add_class("link-text");
  column->pack_start(*top, Gtk::PACK_SHRINK);
  column->pack_start(*link, Gtk::PACK_SHRINK);
  button->add(*column);
  // The two labels are nested in a box, so the button is given its name outright, caption and
  // address joined by a space.
  button->get_accessible()->set_name(caption + " " + address);
  // The address is captured by value, because a caller may pass a temporary, as the about dialog
  // does with its "mailto:" string.
  button->signal_clicked().connect([uri] { launchUri(uri); });
  // The hand pointer over the whole block: the button's input window takes it.
  button->signal_realize().connect(
      [button] {
        // The event window is created by the default realize handler, and the `true` below makes
        // this one run after it.
        button->get_event_window()->set_cursor(
            Gdk::Cursor::create(button->get_display(), Gdk::HAND2));
      },
      true);
  return *button;
}

}  // namespace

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
  // Called from both constructors in this file, so the style is there whichever runs first.
  installWidgetsStyle(get_screen());
  get_style_context()->add_class("search-bar");
  // Fixes the height alone; -1 leaves the width to get_preferred_width_vfunc.
  set_size_request(-1, kHeight);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);

  magnifier_.set_margin_start(8);
  entry_.set_placeholder_text(searchHintText);
  entry_.set_has_frame(false);
  entry_.set_hexpand(true);
  // A small minimum lets the bar shrink in narrow windows; with room to spare, the entry expands
  // to fill it.
  entry_.set_width_chars(4);
  entry_.get_accessible()->set_name(searchHintText);
  entry_.signal_changed().connect(sigc::mem_fun(*this, &BusinessSearchBar::onChanged));
  clear_.signal_clicked().connect(sigc::mem_fun(*this, &BusinessSearchBar::onClear));
  // Hidden while the field is empty, even if a container calls show_all; onChanged shows it once
  // there is text.
  clear_.set_no_show_all(true);

  pack_start(magnifier_, Gtk::PACK_SHRINK);
  pack_start(entry_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(clear_, Gtk::PACK_SHRINK);
  pack_start(filterIconButton_, Gtk::PACK_SHRINK);
  magnifier_.show();
  entry_.show();
  filterIconButton_.show();
}

BusinessSearchBar::~BusinessSearchBar() {
  // The filter button belongs to the overview; it only lent it.
  remove(filterIconButton_);
}

// Centred alignment gives the bar its natural width where there is room, so this is what makes it
// kWidth wide. The minimum stays the box's own, and the larger of the two is used because a
// natural width may not be below the minimum.
void BusinessSearchBar::get_preferred_width_vfunc(int& minimum_width, int& natural_width) const {
  Gtk::Box::get_preferred_width_vfunc(minimum_width, natural_width);
  natural_width = std::max(minimum_width, kWidth);
}

// Runs for typed and for programmatic changes alike. The callback gets the text as it stands in
// the entry, untrimmed, and an empty string once it has been emptied.
void BusinessSearchBar::onChanged() {
  const Glib::ustring text = entry_.get_text();
  clear_.set_visible(!text.empty());
  if (searchCallback_)
    searchCallback_(text);
}

void BusinessSearchBar::onClear() {
  // Emptying the entry reports "" through onChanged, once.
  entry_.set_text("");
  // onChanged has hidden the pressed button by now, so the focus is given to the entry, ready for
  // the next search.
  entry_.grab_focus();
}

// Answers Ctrl+F. The mask drops lock keys such as Caps Lock, under which the key arrives as a
// capital F, hence the test for both. Shift is kept by the mask, so Ctrl+Shift+F does not match
// and false is returned for it.
bool BusinessSearchBar::onKey(GdkEventKey* event) {
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers != GDK_CONTROL_MASK || (event->keyval != GDK_KEY_f && event->keyval != GDK_KEY_F))
    return false;
  entry_.grab_focus();
  return true;
}

// The bar is held by reference and has to outlive this object. The search bar reads its text and
// callback from parameters_, since the argument has already been moved from when it is built.
MainSliverAppBar::MainSliverAppBar(runtime::CollapsingTopBar& bar, Gtk::Widget& filterIconButton,
                                   Parameters parameters)
    : bar_(bar),
      parameters_(std::move(parameters)),
      themeButton_(icons::themeModeIcon(globalVars().themeMode.value()), "Switch theme"),
      searchBar_(parameters_.searchHintText, filterIconButton, parameters_.searchCallback),
      exportButton_(icons::kDownload, "Export"),
      aboutButton_(icons::kHelp, "About"),
      accountButton_(icons::kLogin, "Sign in") {
  installWidgetsStyle(bar_.get_screen());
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

  themeButton_.signal_clicked().connect([this] {
    if (parameters_.themeCallback)
      parameters_.themeCallback();
  });
  exportButton_.signal_clicked().connect([this] {
    if (parameters_.exportCallback)
      parameters_.exportCallback();
  });
  aboutButton_.signal_clicked().connect(sigc::mem_fun(*this, &MainSliverAppBar::_showAboutDialog));
  accountButton_.signal_clicked().connect(
      sigc::mem_fun(*this, &MainSliverAppBar::_onAccountPressed));
  loggedInConnection_ = globalVars().loggedIn.signal_changed().connect(
      sigc::mem_fun(*this, &MainSliverAppBar::_showSessionState));
  themeModeConnection_ = globalVars().themeMode.signal_changed().connect(
      sigc::mem_fun(*this, &MainSliverAppBar::_showSessionState));

  // Packed once, here: _layout moves the other widgets around and leaves the end buttons where
  // they are.
  bar_.title_row().pack_end(actions_, Gtk::PACK_SHRINK);
  _showSessionState();
  _layout();
}

// The connections are cut while the buttons still exist, so no change of the session can reach
// them during destruction.
MainSliverAppBar::~MainSliverAppBar() {
  loggedInConnection_.disconnect();
  themeModeConnection_.disconnect();
}

// An unchanged mode returns early. Otherwise each call would take the search field out of its
// parent and, with that, the focus from someone typing in it.
void MainSliverAppBar::setWidescreen(bool widescreen) {
  if (widescreen == bar_.widescreen())
    return;
  bar_.set_widescreen(widescreen);
  _layout();
}

// Empties the slots first, then fills them for the current mode, because GTK refuses a widget that
// still has a parent. The parent checks cover the first run and the wide layout, in which leading_
// and title_ are in no container.
void MainSliverAppBar::_layout() {
  Gtk::Box& row = bar_.title_row();
  // The same search field moves between the title row and the strip, so the
  // text typed so far stays with the search the overview applies.
  if (auto* parent = searchBar_.get_parent())
    parent->remove(searchBar_);
  if (leading_.get_parent() != nullptr)
    row.remove(leading_);
  if (title_.get_parent() != nullptr)
    row.remove(title_);
  if (bar_.widescreen()) {
    searchBar_.set_margin_top(0);
    searchBar_.set_margin_bottom(0);
    searchBar_.set_margin_start(8);
    searchBar_.set_margin_end(8);
    row.set_center_widget(searchBar_);
  } else {
    // Narrow windows have the theme button and the title in the row, and the search field below it
    // with wider margins.
    row.pack_start(leading_, Gtk::PACK_SHRINK);
    row.set_center_widget(title_);
    searchBar_.set_margin_top(10);
    searchBar_.set_margin_bottom(10);
    searchBar_.set_margin_start(10);
    searchBar_.set_margin_end(10);
    bar_.strip().set_center_widget(searchBar_);
  }
}

// One handler for both signals: it reads both values afresh, so it does not matter which of them
// changed, and the constructor can call it for the first state.
void MainSliverAppBar::_showSessionState() {
  themeButton_.icon().set_codepoint(icons::themeModeIcon(globalVars().themeMode.value()));
  const bool loggedIn = globalVars().loggedIn.value();
  accountButton_.icon().set_codepoint(loggedIn ? icons::kAccountCircle : icons::kLogin);
  accountButton_.set_label_text(loggedIn ? "Account" : "Sign in");
}

// Decides by the login value at the moment of the press. Signing in and logging out both report
// through the same updateLoggedIn slot.
void MainSliverAppBar::_onAccountPressed() {
  if (globalVars().loggedIn.value()) {
    _showAccountDialog();
    return;
  }
  if (auto* navigator = runtime::Navigator::of(bar_))
    navigator->push(std::make_unique<SignInPage>(parameters_.updateLoggedIn));
}

void MainSliverAppBar::_showAboutDialog() {
  auto* layer = runtime::OverlayLayer::of(bar_);
  if (layer == nullptr)
    return;
  auto dialog = std::make_unique<runtime::Dialog>("About");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  content->set_size_request(500, -1);
  auto* welcome = Gtk::make_managed<Gtk::Label>(kWelcomeText);
  welcome->set_line_wrap(true);
  // Keeps the long text from asking for its full length as natural width; it wraps within the 500
  // pixels requested for the column instead.
  welcome->set_max_width_chars(1);
  welcome->set_xalign(0);
  content->pack_start(*welcome, Gtk::PACK_SHRINK);
  content->pack_start(linkBlock("Git Repo:", kRepositoryAddress, kRepositoryAddress),
                      Gtk::PACK_SHRINK);
  // An empty line between the two links.
  content->pack_start(*Gtk::make_managed<Gtk::Label>(""), Gtk::PACK_SHRINK);
  content->pack_start(linkBlock("Please direct any questions to", kContactEmail,
                                std::string("mailto:") + kContactEmail),
                      Gtk::PACK_SHRINK);
  content->show_all();
  dialog->set_content(*content);
  dialog->add_button("OK");
  layer->present(std::move(dialog));
}

void MainSliverAppBar::_showAccountDialog() {
  auto* layer = runtime::OverlayLayer::of(bar_);
  if (layer == nullptr)
    return;
  // Read from the token at every press; a token that cannot be read (or has no
  // name in it) leaves the name out rather than failing.
  const auto& jwt = globalVars().jwt.value();
  // With a name "admin1" in the token the title reads "Hi, admin1!"; without a token, or without a
  // name in it, it is "Hi!" and the text below leaves the name out as well.
  const std::optional<std::string> username = jwt ? usernameFromJwt(*jwt) : std::nullopt;
  auto dialog = std::make_unique<runtime::Dialog>(username ? "Hi, " + *username + "!" : "Hi!");
  auto* content = Gtk::make_managed<Gtk::Label>(
      username ? "You are logged in as an admin with username " + *username + "."
               : "You are logged in as an admin.");
  content->set_xalign(0);
  content->set_line_wrap(true);
  dialog->set_content(*content);
  dialog->add_button("Cancel");
  // The slot is captured by value, so the button does not reach back into this object. The
  // remembered sign-in is cleared first, so that whatever the report of the logout sets off no
  // longer finds it.
  dialog->add_button("Logout", [updateLoggedIn = parameters_.updateLoggedIn] {
    clearRememberedSignIn();
    updateLoggedIn(false);
  });
  layer->present(std::move(dialog));
}

}  // namespace kivo
