#include "runtime/net/http_fetch.h"

#include <glib-object.h>

#include <utility>
#include <vector>

#include "runtime/loop/call_later.h"
#include "runtime/net/gobject_ptr.h"
#include "runtime/net/http_client_module.h"

namespace kivo::net {
namespace {

// Kept loaded for the rest of the process: sessions and exchanges live in it.
const HttpClientModule* clientModule() {
  static const HttpClientModule* const loaded = runtime::loadModuleTable<HttpClientModule>(
      KIVO_HTTP_CLIENT_MODULE_FILE, KIVO_HTTP_CLIENT_MODULE_ENTRY, "the HTTP client");
  return loaded;
}

void startExchange(const FetchRequest& request, std::function<void(FetchOutcome)> done) {
  if (const HttpClientModule* module = clientModule()) {
    module->fetch(request, std::move(done));
    return;
  }
  // Without the module an exchange fails as fetch() promises: once, from the
  // caller's main loop, never before fetch() returns.
  runtime::callLater(
      [done = std::move(done)] { done(FetchFailure{"the HTTP client could not be loaded"}); });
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
