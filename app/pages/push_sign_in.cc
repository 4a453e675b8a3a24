/*
 * Builds a sign-in page from the session's services and hands it to the navigator found around the
 * anchor; without a navigator nothing is built.
 */
#include "app/pages/push_sign_in.h"

#include <memory>
#include <utility>

#include "app/pages/signin_page.h"
#include "runtime/toolkit/navigator.h"

namespace kivo {

void pushSignInPage(Gtk::Widget& anchor, Session& session, sigc::slot<void(bool)> updateLoggedIn) {
  if (auto* navigator = runtime::Navigator::of(anchor))
    navigator->push(
        std::make_unique<SignInPage>(std::move(updateLoggedIn), programSignInServices(session)));
}

}  // namespace kivo
