#pragma once

#include <string>

#include "app/core/api_logic.h"
#include "app/core/global_vars.h"
#include "app/core/session.h"

namespace kivo {

// What the detail screens need of the outside world: the server they load and
// delete through, the address their logos come from, and whether an
// administrator is signed in (the session's loggedIn, which outlives the
// screens). of() gives a session's; tests may hand in a loopback server of
// their own.
struct DetailServices {
  ApiClient api;
  std::string apiAddress;
  Observable<bool>& loggedIn;

  static DetailServices of(Session& session) {
    return {session.api(), session.apiAddress, session.loggedIn};
  }
};

}  // namespace kivo
