#pragma once

#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/slot.h>

#include <optional>
#include <string>

#include "app/core/sign_in_attempt.h"
#include "runtime/toolkit/icon.h"
#include "runtime/toolkit/icon_button.h"
#include "runtime/toolkit/progress_ring.h"
#include "runtime/toolkit/scaffold.h"
#include "runtime/toolkit/text_field.h"

namespace kivo {

// The administrator's sign-in screen, opened on top of an overview by the top bar's
// account button. A successful sign-in is reported to `updateLoggedIn` (the home
// screen's _updateLoggedIn) and closes the screen; the attempt itself does not
// depend on the screen, so one that succeeds after the user went back still signs in.
class SignInPage : public runtime::Scaffold {
 public:
  static constexpr int kTimeoutBarWidth = 300;
  static constexpr int kUnreachableBarWidth = 300;
  static constexpr int kNotATokenBarWidth = 300;
  static constexpr const char* kTimeoutMessage = "Could not Sign in (timeout)!";
  static constexpr const char* kNotATokenMessage = "Could not Sign in (invalid answer)!";
  static constexpr const char* kRefusedText = "Invalid Username/Password";

  SignInPage(sigc::slot<void(bool)> updateLoggedIn, SignInServices services);

  // The screen's state, for tests.
  [[nodiscard]] const std::string& userName() const { return userName_; }
  [[nodiscard]] const std::string& password() const { return password_; }
  [[nodiscard]] bool hidePassword() const { return hidePassword_; }
  [[nodiscard]] bool rememberMe() const { return rememberMe_; }
  [[nodiscard]] bool signingIn() const { return signingIn_; }
  [[nodiscard]] const std::optional<std::string>& errorText() const { return errorText_; }

  // Its controls, for tests that drive them.
  [[nodiscard]] runtime::TextField& userNameField() { return userNameField_; }
  [[nodiscard]] runtime::TextField& passwordField() { return passwordField_; }
  [[nodiscard]] runtime::IconButton& showHideButton() { return showHideButton_; }
  [[nodiscard]] Gtk::Button& signInButton() { return signInButton_; }
  [[nodiscard]] Gtk::CheckButton& rememberMeBox() { return rememberMeBox_; }
  [[nodiscard]] Gtk::Label& errorLabel() { return errorLabel_; }
  [[nodiscard]] runtime::ProgressRing& progressRing() { return progressRing_; }
  [[nodiscard]] Gtk::Widget& card() { return card_; }

 private:
  void _onUserNameChanged();
  void _onPasswordChanged();
  void _onPasswordSubmitted();
  void _onSignInPressed();
  void _toggleHidePassword();
  void _signIn();
  void _onAttemptEnded(SignInOutcome outcome);
  // Ends an attempt that failed without a refusal: the ring stops, a message bar says why.
  void _endWithMessage(const Glib::ustring& text, int width);
  // Brings every control in line with the state; the state changes of one event
  // are all set before it runs, so they show in the same frame.
  void _redraw();

  sigc::slot<void(bool)> updateLoggedIn_;
  SignInServices services_;

  std::string userName_;
  std::string password_;
  bool hidePassword_ = true;
  bool rememberMe_ = false;
  bool signingIn_ = false;
  std::optional<std::string> errorText_;

  // Asks for a width (which a narrower window may cut down to what the content
  // needs at least) and at least a height.
  class Area : public Gtk::Box {
   public:
    Area(int width, int height);

   protected:
    void get_preferred_width_vfunc(int& minimum, int& natural) const override;

   private:
    int width_;
  };

  Gtk::ScrolledWindow scroller_;
  Area area_;
  Gtk::Box card_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label heading_;
  runtime::TextField userNameField_{"Username"};
  runtime::TextField passwordField_{"Password"};
  runtime::IconButton showHideButton_;
  Gtk::Label errorLabel_;
  Gtk::Button signInButton_;
  Gtk::Box buttonContent_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box buttonRow_{Gtk::ORIENTATION_HORIZONTAL};
  runtime::ProgressRing progressRing_;
  runtime::Icon checkIcon_;
  Gtk::Label buttonLabel_;
  Gtk::CheckButton rememberMeBox_;
};

}  // namespace kivo
