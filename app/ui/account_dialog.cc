/*
 * Words a dialog by whether the session's token yields a user name, then hands it to the overlay
 * layer found from the anchor; the logout button carries all it needs in its own handler.
 */
#include "app/ui/account_dialog.h"

#include <gtkmm/label.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/core/jwt_payload.h"
#include "app/core/remembered_sign_in.h"
#include "runtime/toolkit/dialog.h"
#include "runtime/toolkit/overlay_layer.h"

namespace kivo {

void showAccountDialog(Gtk::Widget& anchor, Session& session,
                       sigc::slot<void(bool)> updateLoggedIn) {
  auto* layer = runtime::OverlayLayer::of(anchor);
  if (layer == nullptr)
    return;
  // A token that cannot be read (or has no name in it) leaves the name out
  // rather than failing.
  const auto& jwt = session.jwt.value();
  // No token gives no name either: with "anna" the title is "Hi, anna!", otherwise "Hi!".
  const std::optional<std::string> username = jwt ? usernameFromJwt(*jwt) : std::nullopt;
  auto dialog = std::make_unique<runtime::Dialog>(username ? "Hi, " + *username + "!" : "Hi!");
  auto* content = Gtk::make_managed<Gtk::Label>(
      username ? "You are logged in as an admin with username " + *username + "."
               : "You are logged in as an admin.");
  content->set_xalign(0);
  content->set_line_wrap(true);
  dialog->set_content(*content);
  dialog->add_button("Cancel");
  // The handler shares ownership of the session, which therefore lasts until a later press. The
  // remembered sign-in is cleared first, so it is gone when the slot hears false.
  dialog->add_button(
      "Logout", [session = session.shared_from_this(), updateLoggedIn = std::move(updateLoggedIn)] {
        clearRememberedSignIn(*session);
        updateLoggedIn(false);
      });
  layer->present(std::move(dialog));
}

}  // namespace kivo
