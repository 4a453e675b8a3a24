#pragma once

#include <memory>
#include <string>

#include "app/core/global_vars.h"
#include "app/core/secret_store.h"
#include "app/core/session.h"

namespace kivo::test {

// A session of a test's own, signed out, on `apiAddress` (the built-in server
// unless the test runs one), its password kept in `secrets` (the desktop's
// Secret Service when none).
inline std::shared_ptr<Session> testSession(std::string apiAddress = builtInApiAddress(),
                                            std::shared_ptr<SecretStore> secrets = nullptr) {
  return Session::create(std::move(apiAddress), std::move(secrets));
}

}  // namespace kivo::test
