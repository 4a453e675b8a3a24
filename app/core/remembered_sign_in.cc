#include "app/core/remembered_sign_in.h"

#include "app/core/global_vars.h"

namespace kivo {

namespace {

constexpr const char* kRememberMe = "rememberMe";
constexpr const char* kUserName = "username";
constexpr const char* kServer = "server";
// Where an earlier version kept the password in the clear.
constexpr const char* kOldPassword = "password";

// Runs `then` once `count` parts have called the returned function.
std::function<void()> joinAll(int count, std::function<void()> then) {
  auto remaining = std::make_shared<int>(count);
  auto finish = std::make_shared<std::function<void()>>(std::move(then));
  return [remaining, finish] {
    if (--*remaining == 0 && *finish)
      (*finish)();
  };
}

std::shared_ptr<SecretStore>& programSecretStore() {
  static std::shared_ptr<SecretStore> secrets = makeSecretServiceStore(globalVars().apiAddress);
  return secrets;
}

void withProgramStore(std::function<void(RememberedSignInStore&)> action) {
  Preferences::getInstance([action = std::move(action)](const Preferences::Ptr& preferences) {
    RememberedSignInStore store(preferences, programSecretStore(), globalVars().apiAddress);
    action(store);
  });
}

}  // namespace

RememberedSignInStore::RememberedSignInStore(Preferences::Ptr preferences,
                                             std::shared_ptr<SecretStore> secrets,
                                             std::string server)
    : preferences_(std::move(preferences)),
      secrets_(std::move(secrets)),
      server_(std::move(server)) {}

void RememberedSignInStore::moveStep(std::function<void()> then) {
  auto oldPassword = preferences_->getString(kOldPassword);
  if (!preferences_->containsKey(kOldPassword)) {
    then();
    return;
  }
  auto removeKey = [preferences = preferences_, then = std::move(then)] {
    // Removed whether the secret store took the password or not: it must not
    // stay in the clear.
    preferences->remove(kOldPassword, then);
  };
  if (oldPassword && !oldPassword->empty()) {
    secrets_->store(*oldPassword, [removeKey = std::move(removeKey)](bool) { removeKey(); });
  } else {
    removeKey();
  }
}

void RememberedSignInStore::save(const std::string& userName, const std::string& password,
                                 bool rememberMe, std::function<void()> done) {
  moveStep([preferences = preferences_, secrets = secrets_, server = server_, userName, password,
            rememberMe, done = std::move(done)] {
    auto finished = joinAll(2, done);
    preferences->setString(kServer, server);
    preferences->setString(kUserName, userName);
    preferences->setBool(kRememberMe, rememberMe, finished);
    secrets->store(password, [finished](bool) { finished(); });
  });
}

void RememberedSignInStore::load(std::function<void(std::optional<RememberedSignIn>)> done) {
  moveStep(
      [preferences = preferences_, secrets = secrets_, server = server_, done = std::move(done)] {
        auto userName = preferences->getString(kUserName);
        if (preferences->getBool(kRememberMe) != true || !userName ||
            preferences->getString(kServer) != server) {
          done(std::nullopt);
          return;
        }
        secrets->lookup([userName = *userName, done](std::optional<std::string> password) {
          if (!password) {
            done(std::nullopt);
            return;
          }
          done(RememberedSignIn{userName, std::move(*password)});
        });
      });
}

void RememberedSignInStore::clear(std::function<void()> done) {
  moveStep([preferences = preferences_, secrets = secrets_, done = std::move(done)] {
    auto finished = joinAll(2, done);
    preferences->setBool(kRememberMe, false);
    preferences->setString(kUserName, "", finished);
    secrets->clear([finished](bool) { finished(); });
  });
}

void saveRememberedSignIn(const std::string& userName, const std::string& password, bool rememberMe,
                          std::function<void()> done) {
  withProgramStore(
      [=](RememberedSignInStore& store) { store.save(userName, password, rememberMe, done); });
}

void loadRememberedSignIn(std::function<void(std::optional<RememberedSignIn>)> done) {
  withProgramStore([done = std::move(done)](RememberedSignInStore& store) { store.load(done); });
}

void clearRememberedSignIn(std::function<void()> done) {
  withProgramStore([done = std::move(done)](RememberedSignInStore& store) { store.clear(done); });
}

void setRememberedSignInSecretStore(std::shared_ptr<SecretStore> secrets) {
  programSecretStore() = std::move(secrets);
}

}  // namespace kivo
