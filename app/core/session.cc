/*
 * Builds a session from its API client, its password store and the built-in server's entry, which
 * shares that store when both addresses are the same text.
 */
#include "app/core/session.h"

#include <utility>

namespace kivo {

namespace {

BuiltInServer builtInServerBeside(const std::string& apiAddress,
                                  const std::shared_ptr<SecretStore>& secrets) {
  std::string address = builtInApiAddress();
  auto takeEarlier = [](BuiltInServer::PasswordDone done) {
    takeEarlierSecretServiceItem(std::move(done));
  };
  // The session's own server keeps one store, so both names reach the same password.
  std::shared_ptr<SecretStore> builtInSecrets =
      address == apiAddress ? secrets : makeSecretServiceStore(address);
  return {std::move(address), std::move(builtInSecrets), takeEarlier};
}

}  // namespace

std::shared_ptr<Session> Session::create(std::string apiAddress,
                                         std::shared_ptr<SecretStore> secrets) {
  // std::make_shared cannot reach the private constructor, hence the plain new.
  return std::shared_ptr<Session>(new Session(std::move(apiAddress), std::move(secrets)));
}

// The base is built first and the members in declared order, so builtInServer_ can use secrets_.
// The address is read through this-> because the parameter of the same name has been moved from.
Session::Session(std::string apiAddress, std::shared_ptr<SecretStore> secrets)
    : GlobalVars(std::move(apiAddress)),
      api_(ApiContext{this->apiAddress, [this] { return jwt.value(); }}),
      secrets_(secrets ? std::move(secrets) : makeSecretServiceStore(this->apiAddress)),
      builtInServer_(builtInServerBeside(this->apiAddress, secrets_)) {}

}  // namespace kivo
