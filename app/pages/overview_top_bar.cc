#include "app/pages/overview_top_bar.h"

#include <gdkmm/cursor.h>
#include <gtkmm/button.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "app/core/global_vars.h"
#include "app/core/jwt_payload.h"
#include "app/core/remembered_sign_in.h"
#include "app/pages/signin_page.h"
#include "app/ui/app_icons.h"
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

void launchUri(const std::string& uri) {
  if (auto launcher = runtime::ServiceRegistry::instance().get<runtime::UrlLauncher>())
    launcher->launch(uri);
}

// A block of the about dialog: a caption above an address in blue; a click, or
// Enter while it has the focus, opens `uri`.
Gtk::Button& linkBlock(const Glib::ustring& caption, const Glib::ustring& address,
                       const std::string& uri) {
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
  button->get_accessible()->set_name(caption + " " + address);
  button->signal_clicked().connect([uri] { launchUri(uri); });
  // The hand pointer over the whole block: the button's input window takes it.
  button->signal_realize().connect(
      [button] {
        button->get_event_window()->set_cursor(
            Gdk::Cursor::create(button->get_display(), Gdk::HAND2));
      },
      true);
  return *button;
}

}  // namespace

MainSliverAppBar::MainSliverAppBar(runtime::CollapsingTopBar& bar, Gtk::Widget& filterIconButton,
                                   Parameters parameters)
    : bar_(bar),
      parameters_(std::move(parameters)),
      themeButton_(icons::themeModeIcon(globalVars().themeMode.value()), "Switch theme"),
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

  bar_.title_row().pack_end(actions_, Gtk::PACK_SHRINK);
  _showSessionState();
  _layout();
}

MainSliverAppBar::~MainSliverAppBar() {
  loggedInConnection_.disconnect();
  themeModeConnection_.disconnect();
}

void MainSliverAppBar::setWidescreen(bool widescreen) {
  if (widescreen == bar_.widescreen())
    return;
  bar_.set_widescreen(widescreen);
  _layout();
}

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
    row.pack_start(leading_, Gtk::PACK_SHRINK);
    row.set_center_widget(title_);
    searchBar_.set_margin_top(10);
    searchBar_.set_margin_bottom(10);
    searchBar_.set_margin_start(10);
    searchBar_.set_margin_end(10);
    bar_.strip().set_center_widget(searchBar_);
  }
}

void MainSliverAppBar::_showSessionState() {
  themeButton_.icon().set_codepoint(icons::themeModeIcon(globalVars().themeMode.value()));
  const bool loggedIn = globalVars().loggedIn.value();
  accountButton_.icon().set_codepoint(loggedIn ? icons::kAccountCircle : icons::kLogin);
  accountButton_.set_label_text(loggedIn ? "Account" : "Sign in");
}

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
  const std::optional<std::string> username = jwt ? usernameFromJwt(*jwt) : std::nullopt;
  auto dialog = std::make_unique<runtime::Dialog>(username ? "Hi, " + *username + "!" : "Hi!");
  auto* content = Gtk::make_managed<Gtk::Label>(
      username ? "You are logged in as an admin with username " + *username + "."
               : "You are logged in as an admin.");
  content->set_xalign(0);
  content->set_line_wrap(true);
  dialog->set_content(*content);
  dialog->add_button("Cancel");
  dialog->add_button("Logout", [updateLoggedIn = parameters_.updateLoggedIn] {
    clearRememberedSignIn();
    updateLoggedIn(false);
  });
  layer->present(std::move(dialog));
}

}  // namespace kivo
