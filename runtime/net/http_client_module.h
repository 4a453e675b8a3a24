// Between the program's side of fetching (http_fetch.cc, linked into every
// library that fetches) and the HTTP client module, libkivo_http.so, which
// alone links libsoup and is loaded with the first exchange.
#pragma once

#include "runtime/net/http_fetch.h"

namespace kivo::net {

struct HttpClientModule {
  // fetch() itself, as http_fetch.h tells it.
  void (*fetch)(const FetchRequest& request, std::function<void(FetchOutcome)> done);
  // A new session; a negative value leaves libsoup's default.
  SoupSession* (*newSession)(int maxConnectionsPerHost, int timeoutSeconds);
  // Ends the session's connections and the exchanges on them.
  void (*abortSession)(SoupSession* session);
};

}  // namespace kivo::net

// The module's one exported function, which hands out the table above.
#define KIVO_HTTP_CLIENT_MODULE_FILE "libkivo_http.so"
#define KIVO_HTTP_CLIENT_MODULE_ENTRY "kivo_http_client_module"
