#include "runtime/net/http_fetch.h"

#include <glib-object.h>

#include <memory>
#include <utility>

#include "runtime/loop/after_first_frame.h"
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

}  // namespace

void fetch(const FetchRequest& request, std::function<void(FetchOutcome)> done) {
  if (!runtime::AfterFirstFrame::holding()) {
    startExchange(request, std::move(done));
    return;
  }
  auto held = std::make_shared<HeldExchange>(
      HeldExchange{request, share(request.cancellable), share(request.session), std::move(done)});
  runtime::AfterFirstFrame::run([held] { startExchange(held->request, std::move(held->done)); });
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
