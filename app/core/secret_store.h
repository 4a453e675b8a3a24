#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kivo {

// The one secret the program keeps per server: the remembered password. Every operation
// completes exactly once on the UI thread, also when the store cannot be
// reached or does not answer.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Replaces the stored password; `done(true)` when the store took it.
  virtual void store(const std::string& password, std::function<void(bool)> done) = 0;
  // The stored password, or nothing when there is none or the store failed.
  virtual void lookup(std::function<void(std::optional<std::string>)> done) = 0;
  // Deletes the stored password; `done(true)` when none is left.
  virtual void clear(std::function<void(bool)> done) = 0;
};

// The desktop's Secret Service: one item of schema "kivo_ui" per server, with the
// attributes key = "password" and server = `server` (the server's base address), so
// a password is never handed to another server. A service that does not answer
// within `time_limit` (a locked keyring waiting on a prompt, a hung daemon) counts as
// a failure.
std::shared_ptr<SecretStore> makeSecretServiceStore(
    std::string server, std::chrono::milliseconds time_limit = std::chrono::seconds(3));

// Takes the password item an earlier version kept in the Secret Service (schema
// "kivo_ui", key = "password" and no server; an item of a server is never taken
// for it): `done` gets its password, and the item is deleted. Nothing when there
// is none, or the service failed or did not answer within `time_limit`.
void takeEarlierSecretServiceItem(std::function<void(std::optional<std::string>)> done,
                                  std::chrono::milliseconds time_limit = std::chrono::seconds(3));

// While a runtime::AfterFirstFrame queue holds (the program's first frame is
// still to come), the Secret Service stores and takeEarlierSecretServiceItem()
// keep what they are asked to do, without loading libsecret or calling the
// service; the queue's opening runs them in the order they were asked for.
// All are called on the UI thread.

}  // namespace kivo
