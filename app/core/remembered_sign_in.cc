/*
 * Keeps a sign-in between runs: user name, remember flag and server address in the preferences,
 * the password in a secret store. The free functions wait for the preferences, build a short-lived
 * RememberedSignInStore from the session's parts and call one operation on it. Each operation
 * first runs moveStep, which brings over what an earlier version left, and does its own work in
 * the continuation. Answers may come after the store object is gone, so continuations capture its
 * parts by value and never `this`.
 */
#include "app/core/remembered_sign_in.h"

#include "app/core/session.h"

namespace kivo {

namespace {

// These are keys in the user's existing file: renaming one makes sign-ins already saved there
// unreadable.
constexpr const char* kRememberMe = "rememberMe";
constexpr const char* kUserName = "username";
constexpr const char* kServer = "server";
// Where an earlier version kept the password in the clear.
constexpr const char* kOldPassword = "password";

// Takes what it needs from the session before waiting, so the session need not outlive the call.
// The store lives only while `action` runs, which is enough to start an operation but not to
// finish it.
void withStoreOf(const Session& session, std::function<void(RememberedSignInStore&)> action) {
  Preferences::getInstance([secrets = session.secrets(), server = session.apiAddress,
                            builtIn = session.builtInServer(),
                            action = std::move(action)](const Preferences::Ptr& preferences) {
    RememberedSignInStore store(preferences, secrets, server, builtIn);
    action(store);
  });
}

}  // namespace

RememberedSignInStore::RememberedSignInStore(Preferences::Ptr preferences,
                                             std::shared_ptr<SecretStore> secrets,
                                             std::string server, BuiltInServer builtIn)
    : preferences_(std::move(preferences)),
      secrets_(std::move(secrets)),
      server_(std::move(server)),
      builtIn_(std::move(builtIn)) {}

// An earlier version recorded no server: its sign-in is bound to the built-in
// server, and its password moved to that server's item.
void RememberedSignInStore::moveStep(std::function<void()> then) {
  // A file with none of these keys is new, not earlier, and gets no server. Once the server is
  // recorded this is false, so the binding happens once.
  const bool earlier =
      !preferences_->getString(kServer) &&
      (preferences_->containsKey(kUserName) || preferences_->containsKey(kRememberMe) ||
       preferences_->containsKey(kOldPassword));
  if (!earlier || !builtIn_.takeEarlierPassword) {
    if (earlier)
      preferences_->setString(kServer, builtIn_.address);
    moveOldPassword(std::move(then));
    return;
  }
  // Recorded before asking for the password: preferences change in memory at once, so another
  // operation started meanwhile no longer sees an earlier sign-in and does not take the password a
  // second time.
  preferences_->setString(kServer, builtIn_.address);
  // The store object may be gone by the time the answer comes; its parts are kept.
  builtIn_.takeEarlierPassword([store = std::make_shared<RememberedSignInStore>(*this),
                                then = std::move(then)](std::optional<std::string> password) {
    if (!password) {
      store->moveOldPassword(then);
      return;
    }
    // The outcome is ignored, so a failing secret store cannot keep `then` from running.
    store->builtIn_.secrets->store(*password,
                                   [store, then](bool) { store->moveOldPassword(then); });
  });
}

// Moves a password an earlier version kept in the clear in the preferences to
// the secret store of the server the sign-in belongs to.
void RememberedSignInStore::moveOldPassword(std::function<void()> then) {
  // Presence is tested apart from the value: an entry that is not a text reads as missing here but
  // still has to be removed.
  auto oldPassword = preferences_->getString(kOldPassword);
  if (!preferences_->containsKey(kOldPassword)) {
    then();
    return;
  }
  // Removed whether the secret store took the password or not: it must not stay
  // in the clear.
  auto removeKey = [preferences = preferences_, then = std::move(then)] {
    preferences->remove(kOldPassword);
    then();
  };
  const std::optional<std::string> owner = preferences_->getString(kServer);
  // The recorded server decides, not the session's. If the sign-in belongs to the built-in server
  // while the session uses another, the password goes to the built-in server's store. If it
  // belongs to neither, there is no store and the password is dropped rather than filed under the
  // wrong server.
  const std::shared_ptr<SecretStore> ownerSecrets = owner == server_            ? secrets_
                                                    : owner == builtIn_.address ? builtIn_.secrets
                                                                                : nullptr;
  if (oldPassword && !oldPassword->empty() && ownerSecrets) {
    // The key is removed only after the secret store has answered, and `then` runs after that, so
    // the operation that follows finds the move complete.
    ownerSecrets->store(*oldPassword, [removeKey = std::move(removeKey)](bool) { removeKey(); });
  } else {
    removeKey();
  }
}

// The move has to end first; run later, it could put an old password in place of the one saved
// here. `done` waits for the secret store's answer, not for the preferences file, and is not told
// of a failure.
void RememberedSignInStore::save(const std::string& userName, const std::string& password,
                                 bool rememberMe, std::function<void()> done) {
  moveStep([preferences = preferences_, secrets = secrets_, server = server_, userName, password,
            rememberMe, done = std::move(done)] {
    preferences->setString(kServer, server);
    preferences->setString(kUserName, userName);
    preferences->setBool(kRememberMe, rememberMe);
    secrets->store(password, [done](bool) {
      if (done)
        done();
    });
  });
}

// Unlike in save and clear, `done` is called without a check and must not be empty.
void RememberedSignInStore::load(std::function<void(std::optional<RememberedSignIn>)> done) {
  moveStep(
      [preferences = preferences_, secrets = secrets_, server = server_, done = std::move(done)] {
        auto userName = preferences->getString(kUserName);
        // Comparing the optional with true also turns away a missing flag. The server must match,
        // so a name saved for one server is not offered to another; the saved values stay as they
        // are.
        if (preferences->getBool(kRememberMe) != true || !userName ||
            preferences->getString(kServer) != server) {
          done(std::nullopt);
          return;
        }
        secrets->lookup([userName = *userName, done](std::optional<std::string> password) {
          // A user name without its password counts as no sign-in at all.
          if (!password) {
            done(std::nullopt);
            return;
          }
          done(RememberedSignIn{userName, std::move(*password)});
        });
      });
}

// Turning the flag off is enough for load to give nothing, even if the secret store then fails to
// clear. The server key stays: without it the remaining keys would look like an earlier version's
// sign-in to moveStep.
void RememberedSignInStore::clear(std::function<void()> done) {
  moveStep([preferences = preferences_, secrets = secrets_, done = std::move(done)] {
    preferences->setBool(kRememberMe, false);
    preferences->setString(kUserName, "");
    secrets->clear([done](bool) {
      if (done)
        done();
    });
  });
}

// When the preferences are already loaded the save starts within this call, otherwise once they
// are.
void saveRememberedSignIn(const Session& session, const std::string& userName,
                          const std::string& password, bool rememberMe,
                          std::function<void()> done) {
  withStoreOf(session, [userName, password, rememberMe,
                        done = std::move(done)](RememberedSignInStore& store) {
    store.save(userName, password, rememberMe, done);
  });
}

void loadRememberedSignIn(const Session& session,
                          std::function<void(std::optional<RememberedSignIn>)> done) {
  withStoreOf(session,
              [done = std::move(done)](RememberedSignInStore& store) { store.load(done); });
}

void clearRememberedSignIn(const Session& session, std::function<void()> done) {
  withStoreOf(session,
              [done = std::move(done)](RememberedSignInStore& store) { store.clear(done); });
}

}  // namespace kivo
