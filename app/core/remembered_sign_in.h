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

// The server an earlier version talked to: it knew only the built-in address and
// did not record the server in the preferences. `secrets` keeps passwords under
// `address`; `takeEarlierPassword` (may be empty) hands over, once, the password
// the earlier version kept in the secret store without a server.
struct BuiltInServer {
  using PasswordDone = std::function<void(std::optional<std::string>)>;
  std::string address;
  std::shared_ptr<SecretStore> secrets;
  std::function<void(PasswordDone)> takeEarlierPassword{};
};

// The remembered sign-in of one server: "username", "rememberMe" and "server" (the
// server they belong to) in the preferences, the password only in the secret store,
// which keeps it under the server's address. A sign-in remembered for another server
// is never loaded, so its password cannot reach this server.
//
// A sign-in remembered by an earlier version (no server in the preferences) belongs
// to the built-in server: every operation first binds it to that address and moves
// the earlier version's password (its secret store item without a server, or a
// password left in the preferences) to the built-in server's item, so it is loaded
// when the program talks to that server and kept (never sent) otherwise.
class RememberedSignInStore {
 public:
  // `secrets` must keep its password for the same `server`. Each operation
  // completes once the preferences in memory and the secret store have it (the
  // store has a time limit); the preferences file is written after, so a stuck
  // write does not hold up a sign-in.
  RememberedSignInStore(Preferences::Ptr preferences, std::shared_ptr<SecretStore> secrets,
                        std::string server, BuiltInServer builtIn);

  void save(const std::string& userName, const std::string& password, bool rememberMe,
            std::function<void()> done);
  void load(std::function<void(std::optional<RememberedSignIn>)> done);
  void clear(std::function<void()> done);

 private:
  void moveStep(std::function<void()> then);
  void moveOldPassword(std::function<void()> then);

  Preferences::Ptr preferences_;
  std::shared_ptr<SecretStore> secrets_;
  std::string server_;
  BuiltInServer builtIn_;
};

class Session;

// The store of `session`'s server, on the program's preferences and the session's
// secret store. Each completes on the UI thread, also after the session is gone
// (it keeps what it needs of it); `done` may be empty when nobody waits.
void saveRememberedSignIn(const Session& session, const std::string& userName,
                          const std::string& password, bool rememberMe,
                          std::function<void()> done = {});
void loadRememberedSignIn(const Session& session,
                          std::function<void(std::optional<RememberedSignIn>)> done);
void clearRememberedSignIn(const Session& session, std::function<void()> done = {});

}  // namespace kivo
