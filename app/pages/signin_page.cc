#include "app/pages/signin_page.h"

#include <atkmm/object.h>
#include <gdkmm/cursor.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/attrlist.h>

#include <algorithm>
#include <utility>

#include "app/core/text_trim.h"
#include "app/ui/app_icons.h"
#include "runtime/toolkit/announcer.h"
#include "runtime/toolkit/navigator.h"
#include "runtime/toolkit/overlay_layer.h"

namespace kivo {

namespace {

constexpr const char* kTitle = "Admin Sign In";
constexpr int kAreaWidth = 500;
constexpr int kAreaHeight = 450;
constexpr int kButtonContentWidth = 374;
constexpr int kButtonContentHeight = 40;
constexpr int kRingDiameter = 20;
constexpr double kRingLineWidth = 3;

// Absolute sizes are given in Pango units, 1024 to a pixel, so 30 becomes 30720. Being absolute,
// they do not follow the screen's font resolution as point sizes do.
Pango::AttrList textStyle(int pixelSize, Pango::Weight weight) {
  Pango::AttrList attributes;
  auto size = Pango::Attribute::create_attr_size_absolute(pixelSize * PANGO_SCALE);
  auto bold = Pango::Attribute::create_attr_weight(weight);
  attributes.insert(size);
  attributes.insert(bold);
  return attributes;
}

}  // namespace

// Just the height is requested. A requested width would be a minimum too, and would keep the area
// from shrinking in a narrow window.
SignInPage::Area::Area(int width, int height) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), width_(width) {
  set_size_request(-1, height);
}

// Replaces the box's own natural width with 500, unless the content needs more: a minimum of 420
// gives a natural width of 500, a minimum of 560 gives 560, since the natural width may not be
// below the minimum.
void SignInPage::Area::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  natural = std::max(minimum, width_);
}

SignInPage::SignInPage(sigc::slot<void(bool)> updateLoggedIn, SignInServices services)
    : runtime::Scaffold(kTitle),
      updateLoggedIn_(std::move(updateLoggedIn)),
      services_(std::move(services)),
      area_(kAreaWidth, kAreaHeight),
      showHideButton_(icons::kVisibilityOff, "Show password"),
      progressRing_(kRingDiameter, kRingLineWidth),
      checkIcon_(icons::kCheck),
      buttonLabel_("Sign in"),
      rememberMeBox_("Remember me") {
  center_title();
  set_opens_in_body(true);

  heading_.set_text(kTitle);
  auto headingStyle = textStyle(30, Pango::WEIGHT_BOLD);
  heading_.set_attributes(headingStyle);
  heading_.set_justify(Gtk::JUSTIFY_CENTER);
  heading_.set_line_wrap(true);

  userNameField_.set_leading_icon(icons::kPersonOutline);
  userNameField_.set_autocorrect(false);
  userNameField_.entry().signal_changed().connect(
      sigc::mem_fun(*this, &SignInPage::_onUserNameChanged));
  // Enter in the user name field starts nothing: the entry has no default to activate.
  userNameField_.entry().set_activates_default(false);

  passwordField_.set_leading_icon(icons::kFingerprint);
  passwordField_.set_autocorrect(false);
  passwordField_.set_trailing(showHideButton_);
  passwordField_.entry().signal_changed().connect(
      sigc::mem_fun(*this, &SignInPage::_onPasswordChanged));
  passwordField_.entry().signal_activate().connect(
      sigc::mem_fun(*this, &SignInPage::_onPasswordSubmitted));
  showHideButton_.signal_clicked().connect(sigc::mem_fun(*this, &SignInPage::_toggleHidePassword));

  errorLabel_.get_style_context()->add_class("error-text");
  errorLabel_.set_line_wrap(true);
  errorLabel_.set_no_show_all(true);
  // Spoken when it appears, while the focus stays where the user pressed Enter.
  errorLabel_.get_accessible()->set_role(Atk::ROLE_NOTIFICATION);

  auto buttonStyle = textStyle(18, Pango::WEIGHT_NORMAL);
  buttonLabel_.set_attributes(buttonStyle);
  progressRing_.set_no_show_all(true);
  buttonRow_.set_spacing(8);
  buttonRow_.set_halign(Gtk::ALIGN_CENTER);
  buttonRow_.set_valign(Gtk::ALIGN_CENTER);
  buttonRow_.pack_start(progressRing_, Gtk::PACK_SHRINK);
  buttonRow_.pack_start(checkIcon_, Gtk::PACK_SHRINK);
  buttonRow_.pack_start(buttonLabel_, Gtk::PACK_SHRINK);
  buttonContent_.set_size_request(kButtonContentWidth, kButtonContentHeight);
  buttonContent_.set_center_widget(buttonRow_);
  signInButton_.add(buttonContent_);
  signInButton_.get_style_context()->add_class("filled-button");
  signInButton_.get_style_context()->add_class("sign-in-button");
  signInButton_.set_halign(Gtk::ALIGN_CENTER);
  // Its text sits in a box beside the ring, where assistive tools do not look for it.
  signInButton_.get_accessible()->set_name("Sign in");
  // Always enabled, also while an attempt runs: each press is an attempt of its own.
  signInButton_.signal_clicked().connect(sigc::mem_fun(*this, &SignInPage::_onSignInPressed));

  rememberMeBox_.set_halign(Gtk::ALIGN_START);
  rememberMeBox_.signal_toggled().connect([this] { rememberMe_ = rememberMeBox_.get_active(); });
  rememberMeBox_.signal_realize().connect([this] {
    if (GdkWindow* input = gtk_button_get_event_window(GTK_BUTTON(rememberMeBox_.gobj())))
      gdk_window_set_cursor(input, Gdk::Cursor::create(get_display(), Gdk::HAND2)->gobj());
  });

  card_.get_style_context()->add_class("card");
  card_.get_style_context()->add_class("sign-in-card");
  card_.set_spacing(16);
  card_.pack_start(heading_, Gtk::PACK_SHRINK);
  card_.pack_start(userNameField_, Gtk::PACK_SHRINK);
  card_.pack_start(passwordField_, Gtk::PACK_SHRINK);
  card_.pack_start(errorLabel_, Gtk::PACK_SHRINK);
  card_.pack_start(signInButton_, Gtk::PACK_SHRINK);
  card_.pack_end(rememberMeBox_, Gtk::PACK_SHRINK);
  card_.set_vexpand(true);

  area_.set_halign(Gtk::ALIGN_CENTER);
  area_.set_valign(Gtk::ALIGN_START);
  area_.pack_start(card_, Gtk::PACK_EXPAND_WIDGET);
  scroller_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  scroller_.add(area_);
  scroller_.show_all();
  set_body(scroller_);
  _redraw();
}

// The entry keeps what was typed; just the copy used for signing in is trimmed.
void SignInPage::_onUserNameChanged() {
  userName_ = trimWhiteSpace(userNameField_.text().raw());
}

void SignInPage::_onPasswordChanged() {
  password_ = trimWhiteSpace(passwordField_.text().raw());
}

// Unlike a press of the button, Enter clears an earlier refusal at once, so the error text goes in
// the same redraw that starts the ring.
void SignInPage::_onPasswordSubmitted() {
  password_ = trimWhiteSpace(passwordField_.text().raw());
  errorText_.reset();
  signingIn_ = true;
  _redraw();
  _signIn();
}

void SignInPage::_onSignInPressed() {
  // An error of an earlier attempt stays until this one has ended.
  signingIn_ = true;
  _redraw();
  _signIn();
}

void SignInPage::_toggleHidePassword() {
  hidePassword_ = !hidePassword_;
  _redraw();
}

// Works from the stored state, not from the entries, so callers need it up to date. The handler is
// connected after start has returned, and therefore hears of outcomes that are reported later than
// that.
void SignInPage::_signIn() {
  auto attempt =
      SignInAttempt::start(services_, {userName_, password_, rememberMe_}, updateLoggedIn_);
  // Bound to the screen: once it is gone, the attempt goes on without telling it.
  attempt->signal_ended().connect(sigc::mem_fun(*this, &SignInPage::_onAttemptEnded));
}

void SignInPage::_onAttemptEnded(SignInOutcome outcome) {
  switch (outcome) {
    case SignInOutcome::signedIn:
      // The flag stays set: the screen goes. A second success finds it gone already.
      if (auto* nav = navigator(); nav != nullptr && nav->top() == this)
        nav->pop();
      return;
    case SignInOutcome::refused: {
      // A refusal after a press of the button finds the text of the last one
      // still there: it is said again, as the answer to this attempt.
      const bool shownAlready = errorLabel_.get_visible();
      errorText_ = kRefusedText;
      signingIn_ = false;
      _redraw();
      if (shownAlready)
        runtime::speak_again(errorLabel_);
      return;
    }
    case SignInOutcome::timedOut:
      _endWithMessage(kTimeoutMessage, kTimeoutBarWidth);
      return;
    case SignInOutcome::notAToken:
      // The credentials may well be right: the server's answer is what failed.
      _endWithMessage(kNotATokenMessage, kNotATokenBarWidth);
      return;
    case SignInOutcome::unreachable:
      // The request failed without an answer; left alone, the ring would turn for
      // ever. The connection failure is worded like the other actions word it.
      _endWithMessage(Glib::ustring(kWriteSocketMessage.data(), kWriteSocketMessage.size()),
                      kUnreachableBarWidth);
      return;
  }
}

// The ring is stopped before the layer is looked up, so a page without an overlay layer loses the
// message but does not stay busy.
void SignInPage::_endWithMessage(const Glib::ustring& text, int width) {
  signingIn_ = false;
  _redraw();
  if (auto* layer = runtime::OverlayLayer::of(*this))
    layer->show_message(text, width);
}

void SignInPage::_redraw() {
  passwordField_.set_obscured(hidePassword_);
  // The icon shows the present state, the label what a press will do: a hidden password has the
  // crossed-out eye and "Show password".
  showHideButton_.icon().set_codepoint(hidePassword_ ? icons::kVisibilityOff : icons::kVisibility);
  showHideButton_.set_label_text(hidePassword_ ? "Show password" : "Hide password");
  errorLabel_.set_text(errorText_.value_or(""));
  errorLabel_.set_visible(errorText_.has_value());
  // Ring and check mark take turns, so the button shows one of them beside its text.
  progressRing_.set_visible(signingIn_);
  checkIcon_.set_visible(!signingIn_);
}

}  // namespace kivo
