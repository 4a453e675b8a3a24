#include "runtime/net/http_fetch.h"

#include <dlfcn.h>
#include <glib-object.h>

#include <utility>
#include <vector>

#include "runtime/net/gobject_ptr.h"
#include "runtime/net/http_client_module.h"

namespace kivo::net {
namespace {

using ModuleEntry = const HttpClientModule* (*)();

// The module lies beside the library this code is linked into (the bundle's
// lib/); a program linking this code itself (a test) finds it through its
// run-time search path.
const HttpClientModule* loadModule() {
  void* handle = nullptr;
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&loadModule), &self) != 0 && self.dli_fname != nullptr) {
    g_autofree gchar* folder = g_path_get_dirname(self.dli_fname);
    g_autofree gchar* path = g_build_filename(folder, KIVO_HTTP_CLIENT_MODULE_FILE, nullptr);
    handle = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
  }
  if (handle == nullptr)
    handle = dlopen(KIVO_HTTP_CLIENT_MODULE_FILE, RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    g_warning("Cannot load the HTTP client: %s", dlerror());
    return nullptr;
  }
  // Kept for the rest of the process: sessions and exchanges live in it.
  auto entry = reinterpret_cast<ModuleEntry>(dlsym(handle, KIVO_HTTP_CLIENT_MODULE_ENTRY));
  if (entry == nullptr) {
    g_warning("The HTTP client has no entry %s", KIVO_HTTP_CLIENT_MODULE_ENTRY);
    return nullptr;
  }
  return entry();
}

const HttpClientModule* clientModule() {
  static const HttpClientModule* const loaded = loadModule();
  return loaded;
}

// Without the module an exchange fails as fetch() promises: once, from the
// caller's main loop, never before fetch() returns.
void failLater(std::function<void(FetchOutcome)> done) {
  GSource* source = g_idle_source_new();
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<std::function<void(FetchOutcome)>*>(data);
        (*pending)(FetchFailure{"the HTTP client could not be loaded"});
        return G_SOURCE_REMOVE;
      },
      new std::function<void(FetchOutcome)>(std::move(done)),
      [](gpointer data) { delete static_cast<std::function<void(FetchOutcome)>*>(data); });
  g_source_attach(source, g_main_context_get_thread_default());
  g_source_unref(source);
}

void startExchange(const FetchRequest& request, std::function<void(FetchOutcome)> done) {
  if (const HttpClientModule* module = clientModule())
    module->fetch(request, std::move(done));
  else
    failLater(std::move(done));
}

// An exchange held back, with references of its own to what the request only
// points to.
struct HeldExchange {
  FetchRequest request;
  GObjectPtr<GCancellable> cancellable;
  GObjectPtr<SoupSession> session;
  std::function<void(FetchOutcome)> done;
};

struct Hold {
  GThread* thread = nullptr;
  std::vector<HeldExchange> waiting;
};

Hold& hold() {
  static Hold held;
  return held;
}

// Only the holding thread's exchanges on its default main context are held;
// a worker's exchanges run on a context of their own.
bool holding() {
  const Hold& held = hold();
  if (held.thread == nullptr || held.thread != g_thread_self())
    return false;
  GMainContext* context = g_main_context_get_thread_default();
  return context == nullptr || context == g_main_context_default();
}

}  // namespace

void fetch(const FetchRequest& request, std::function<void(FetchOutcome)> done) {
  if (!holding()) {
    startExchange(request, std::move(done));
    return;
  }
  hold().waiting.push_back(
      HeldExchange{request, share(request.cancellable), share(request.session), std::move(done)});
}

void holdExchanges() {
  hold().thread = g_thread_self();
}

void releaseExchanges() {
  Hold& held = hold();
  if (held.thread == nullptr || held.thread != g_thread_self())
    return;
  held.thread = nullptr;
  auto waiting = std::move(held.waiting);
  held.waiting.clear();
  for (HeldExchange& exchange : waiting)
    startExchange(exchange.request, std::move(exchange.done));
}

SoupSession* newSession(int maxConnectionsPerHost, int timeoutSeconds) {
  const HttpClientModule* module = clientModule();
  return module != nullptr ? module->newSession(maxConnectionsPerHost, timeoutSeconds) : nullptr;
}

BlockingFetcher::BlockingFetcher() : context_(g_main_context_new()) {
  // A session belongs to the context that is the thread's default when it is made.
  g_main_context_push_thread_default(context_);
  session_ = newSession();
  g_main_context_pop_thread_default(context_);
}

BlockingFetcher::~BlockingFetcher() {
  g_main_context_push_thread_default(context_);
  if (session_ != nullptr) {
    clientModule()->abortSession(session_);
    g_object_unref(session_);
  }
  // What the aborted connections still had to say ends here.
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

FetchOutcome BlockingFetcher::fetch(FetchRequest request) {
  request.session = session_;
  std::optional<FetchOutcome> outcome;
  g_main_context_push_thread_default(context_);
  net::fetch(request, [&outcome](FetchOutcome done) { outcome = std::move(done); });
  while (!outcome)
    g_main_context_iteration(context_, TRUE);
  g_main_context_pop_thread_default(context_);
  return std::move(*outcome);
}

}  // namespace kivo::net
