#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/preferences.h"
#include "app/core/secret_store.h"

namespace kivo {

struct RememberedSignIn {
  std::string userName;
  std::string password;
};

// The remembered sign-in of one server: "username", "rememberMe" and "server" (the
// server they belong to) in the preferences, the password only in the secret store,
// which keeps it under the server's address. A sign-in remembered for another server
// (or by a version that did not record the server) is never loaded, so its password
// cannot reach this server. Every operation first moves a password that an earlier
// version left in the preferences into the secret store.
class RememberedSignInStore {
 public:
  // `secrets` must keep its password for the same `server`.
  RememberedSignInStore(Preferences::Ptr preferences, std::shared_ptr<SecretStore> secrets,
                        std::string server);

  void save(const std::string& userName, const std::string& password, bool rememberMe,
            std::function<void()> done);
  void load(std::function<void(std::optional<RememberedSignIn>)> done);
  void clear(std::function<void()> done);

 private:
  void moveStep(std::function<void()> then);

  Preferences::Ptr preferences_;
  std::shared_ptr<SecretStore> secrets_;
  std::string server_;
};

// The program's store for its server, on its preferences and the desktop's Secret
// Service.
// Each completes on the UI thread; `done` may be empty when nobody waits.
void saveRememberedSignIn(const std::string& userName, const std::string& password, bool rememberMe,
                          std::function<void()> done = {});
void loadRememberedSignIn(std::function<void(std::optional<RememberedSignIn>)> done);
void clearRememberedSignIn(std::function<void()> done = {});

// The secret store the functions above use (tests point it at a short time limit);
// it must keep the password under the session's server address.
void setRememberedSignInSecretStore(std::shared_ptr<SecretStore> secrets);

}  // namespace kivo
