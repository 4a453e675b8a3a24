#pragma once

#include <memory>
#include <string>

#include "app/core/api_logic.h"
#include "app/core/global_vars.h"
#include "app/core/remembered_sign_in.h"
#include "app/core/secret_store.h"

namespace kivo {

// The program's session: the state the screens read and listen to (apiAddress,
// jwt, loggedIn, themeMode, its GlobalVars), the client of its server, and where
// the password of its server is remembered. main makes the program's one from
// the environment; the root screen owns it and hands it to a fresh root screen,
// so a sign-in and the theme last as long as the program. Tests make their own.
// UI thread only.
//
// Always shared (create()): work that goes on after its screen is gone (a
// sign-in answered late, a theme choice being stored) keeps the session alive
// with shared_from_this().
class Session : public GlobalVars, public std::enable_shared_from_this<Session> {
 public:
  // `apiAddress` without a trailing slash. `secrets` keeps the password of
  // `apiAddress`; none means the desktop's Secret Service.
  static std::shared_ptr<Session> create(std::string apiAddress,
                                         std::shared_ptr<SecretStore> secrets = nullptr);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The client of apiAddress; a write sends jwt as it is when the write is made,
  // so a sign-in later in the session counts.
  [[nodiscard]] const ApiClient& api() const { return api_; }
  // Where the password of apiAddress is remembered.
  [[nodiscard]] const std::shared_ptr<SecretStore>& secrets() const { return secrets_; }
  // The built-in server, whose store takes over a sign-in an earlier version
  // remembered.
  [[nodiscard]] const BuiltInServer& builtInServer() const { return builtInServer_; }

 private:
  Session(std::string apiAddress, std::shared_ptr<SecretStore> secrets);

  ApiClient api_;
  std::shared_ptr<SecretStore> secrets_;
  BuiltInServer builtInServer_;
};

}  // namespace kivo
