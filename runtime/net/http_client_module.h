// Between the program's side of fetching (http_fetch.cc, linked into every
// library that fetches) and the HTTP client module, libkivo_http.so, which
// alone links libsoup and is loaded with the first exchange.
#pragma once

#include <cstdint>

#include "runtime/loader/module_loader.h"
#include "runtime/net/http_fetch.h"

namespace kivo::net {

struct HttpClientModule {
  static constexpr std::uint32_t kVersion = 1;
  runtime::ModuleTableHeader header;
  // fetch() itself, as http_fetch.h tells it.
  void (*fetch)(const FetchRequest& request, std::function<void(FetchOutcome)> done);
  // A new session; a negative value leaves libsoup's default.
  SoupSession* (*newSession)(int maxConnectionsPerHost, int timeoutSeconds);
  // Ends the session's connections and the exchanges on them.
  void (*abortSession)(SoupSession* session);
};

}  // namespace kivo::net

// The module's one exported function (a runtime::ModuleEntry), which hands
// out the table above.
#define KIVO_HTTP_CLIENT_MODULE_FILE "libkivo_http.so"
#define KIVO_HTTP_CLIENT_MODULE_ENTRY "kivo_http_client_module"
