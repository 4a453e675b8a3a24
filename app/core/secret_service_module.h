// Between the program's side of the secret store (secret_store.cc, in the
// application) and the Secret Service module, libkivo_secret.so, which alone
// links libsecret and is loaded with the first call to the service.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "runtime/loader/module_loader.h"

namespace kivo {

struct SecretServiceModule {
  static constexpr std::uint32_t kVersion = 1;
  runtime::ModuleTableHeader header;
  using PasswordDone = std::function<void(std::optional<std::string>)>;
  // The operations of the store that makeSecretServiceStore() hands out, for the
  // item of `server`; each completes exactly once on the calling thread's main
  // loop, as a failure when the service does not answer within `limit`.
  void (*store)(const std::string& server, const std::string& password,
                std::chrono::milliseconds limit, std::function<void(bool)> done);
  void (*lookup)(const std::string& server, std::chrono::milliseconds limit, PasswordDone done);
  void (*clear)(const std::string& server, std::chrono::milliseconds limit,
                std::function<void(bool)> done);
  // takeEarlierSecretServiceItem() itself.
  void (*takeEarlier)(std::chrono::milliseconds limit, PasswordDone done);
};

}  // namespace kivo

// The module's one exported function (a runtime::ModuleEntry), which hands
// out the table above.
#define KIVO_SECRET_SERVICE_MODULE_FILE "libkivo_secret.so"
#define KIVO_SECRET_SERVICE_MODULE_ENTRY "kivo_secret_service_module"
