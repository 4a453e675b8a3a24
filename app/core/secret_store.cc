/*
 * Passes each password operation to the Secret Service module by one route: the request waits
 * until the first frame allows it, the module is loaded on first use, and its function table does
 * the work. Without a module table, the callback gets a failure from a later main loop turn. The
 * store object itself holds just the server and the time limit.
 */
#include "app/core/secret_store.h"

#include <glib.h>

#include <utility>
#include <vector>

#include "app/core/secret_service_module.h"
#include "runtime/loop/after_first_frame.h"
#include "runtime/loop/call_later.h"

namespace kivo {

namespace {

// Kept loaded for the rest of the process: libsecret keeps its connection to the end.
const SecretServiceModule* serviceModule() {
  // The result is kept even when it is null, so later operations fail without another load
  // attempt. Call this only from inside withService, or the library could load before the first
  // frame.
  static const SecretServiceModule* const loaded = runtime::loadModuleTable<SecretServiceModule>(
      KIVO_SECRET_SERVICE_MODULE_FILE, KIVO_SECRET_SERVICE_MODULE_ENTRY,
      "the Secret Service client");
  return loaded;
}

// Runs `call` with the module now, or after the program's first frame.
void withService(std::function<void()> call) {
  runtime::AfterFirstFrame::run(std::move(call));
}

// Without the module an operation fails as the store promises: once, from the
// main loop, never before the call returns.
template <class Result>
void failLater(std::function<void(Result)> done, Result failure) {
  // Result is deduced from both arguments, so callers pass a full std::optional<std::string>() and
  // not std::nullopt.
  runtime::callLater([done = std::move(done), failure = std::move(failure)]() mutable {
    done(std::move(failure));
  });
}

class SecretServiceStore : public SecretStore {
 public:
  SecretServiceStore(std::string server, std::chrono::milliseconds time_limit)
      : server_(std::move(server)), time_limit_(time_limit) {}

  void store(const std::string& password, std::function<void(bool)> done) override {
    // The lambda holds copies and not this, as it may run after the store object is gone and after
    // the password reference has ended. The time limit starts when the module runs the operation,
    // so waiting in the queue does not use it up.
    withService(
        [server = server_, limit = time_limit_, password, done = std::move(done)]() mutable {
          if (const SecretServiceModule* module = serviceModule())
            module->store(server, password, limit, std::move(done));
          else
            failLater(std::move(done), false);
        });
  }

  void lookup(std::function<void(std::optional<std::string>)> done) override {
    withService([server = server_, limit = time_limit_, done = std::move(done)]() mutable {
      if (const SecretServiceModule* module = serviceModule())
        module->lookup(server, limit, std::move(done));
      else
        failLater(std::move(done), std::optional<std::string>());
    });
  }

  void clear(std::function<void(bool)> done) override {
    withService([server = server_, limit = time_limit_, done = std::move(done)]() mutable {
      if (const SecretServiceModule* module = serviceModule())
        module->clear(server, limit, std::move(done));
      else
        failLater(std::move(done), false);
    });
  }

 private:
  std::string server_;
  std::chrono::milliseconds time_limit_;
};

}  // namespace

void takeEarlierSecretServiceItem(std::function<void(std::optional<std::string>)> done,
                                  std::chrono::milliseconds time_limit) {
  withService([time_limit, done = std::move(done)]() mutable {
    if (const SecretServiceModule* module = serviceModule())
      module->takeEarlier(time_limit, std::move(done));
    else
      failLater(std::move(done), std::optional<std::string>());
  });
}

std::shared_ptr<SecretStore> makeSecretServiceStore(std::string server,
                                                    std::chrono::milliseconds time_limit) {
  return std::make_shared<SecretServiceStore>(std::move(server), time_limit);
}

}  // namespace kivo
