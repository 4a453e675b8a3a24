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

// The remembered sign-in: "username" and "rememberMe" in the preferences, the
// password only in the secret store. Every operation first moves a password
// that an earlier version left in the preferences into the secret store.
class RememberedSignInStore {
 public:
  RememberedSignInStore(Preferences::Ptr preferences, std::shared_ptr<SecretStore> secrets);

  void save(const std::string& userName, const std::string& password, bool rememberMe,
            std::function<void()> done);
  void load(std::function<void(std::optional<RememberedSignIn>)> done);
  void clear(std::function<void()> done);

 private:
  void moveStep(std::function<void()> then);

  Preferences::Ptr preferences_;
  std::shared_ptr<SecretStore> secrets_;
};

// The program's store, on its preferences and the desktop's Secret Service.
// Each completes on the UI thread; `done` may be empty when nobody waits.
void saveRememberedSignIn(const std::string& userName, const std::string& password, bool rememberMe,
                          std::function<void()> done = {});
void loadRememberedSignIn(std::function<void(std::optional<RememberedSignIn>)> done);
void clearRememberedSignIn(std::function<void()> done = {});

// The secret store the functions above use (tests point it at a short time limit).
void setRememberedSignInSecretStore(std::shared_ptr<SecretStore> secrets);

}  // namespace kivo
