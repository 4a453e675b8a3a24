// The HTTP client module (libkivo_http.so): the one part of the program that
// links libsoup and the libraries it brings, loaded with the first exchange.
#include <gmodule.h>
#include <libsoup/soup.h>

#include <memory>
#include <utility>

#include "runtime/net/gobject_ptr.h"
#include "runtime/net/http_client_module.h"

namespace kivo::net {
namespace {

// Upper bound for one read; a read may bring less, so the number of chunks says nothing about the
// body's size.
constexpr gsize kReadChunkBytes = gsize{64} * 1024;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Destroying comes first because an attached source is also referenced by its context: dropping
// our reference alone would leave the timer running.
struct SourceDestroy {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using SourcePtr = std::unique_ptr<GSource, SourceDestroy>;

struct ContextUnref {
  void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
using ContextPtr = std::unique_ptr<GMainContext, ContextUnref>;

// Decides between FetchSocketFailure and FetchFailure. Errors of other domains, such as TLS ones,
// count as not socket level.
bool isSocketLevel(const GError* error) {
  if (error->domain == G_RESOLVER_ERROR)
    return error->code == G_RESOLVER_ERROR_NOT_FOUND ||
           error->code == G_RESOLVER_ERROR_TEMPORARY_FAILURE;
  if (error->domain != G_IO_ERROR)
    return false;
  switch (error->code) {
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_HOST_NOT_FOUND:
    case G_IO_ERROR_CONNECTION_CLOSED:  // also a broken pipe
    case G_IO_ERROR_NOT_CONNECTED:
    case G_IO_ERROR_PARTIAL_INPUT:
    // This is the socket's own I/O timeout; FetchTimedOut comes only from the deadline timer.
    case G_IO_ERROR_TIMED_OUT:
      return true;
    default:
      return false;
  }
}

// Whether the body comes compressed (libsoup's content decoder inflates it as
// it is read).
bool isEncoded(SoupMessageHeaders* headers) {
  const char* encoding = soup_message_headers_get_one(headers, "Content-Encoding");
  return encoding != nullptr && g_ascii_strcasecmp(encoding, "identity") != 0;
}

std::string tooLargeText(std::size_t limit) {
  return "the reply is larger than " + std::to_string(limit) + " bytes";
}

// One exchange in flight. Every pending step (libsoup's send and reads, the
// deadline, a deferred failure) holds a shared reference, so the transfer lives
// exactly as long as something may still call back into it.
class Transfer : public std::enable_shared_from_this<Transfer> {
 public:
  Transfer(const FetchRequest& request, std::function<void(FetchOutcome)> done)
      : context_(g_main_context_ref_thread_default()),
        operation_(adopt(g_cancellable_new())),
        caller_(share(request.cancellable)),
        ownSession_(request.session == nullptr),
        session_(ownSession_ ? adopt(soup_session_new()) : share(request.session)),
        limit_(request.maxBodyBytes),
        done_(std::move(done)) {}

  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // The caller's cancellable may outlive the transfer, so the handler is taken off it, which also
  // drops the handler's reference to operation_. The id stays 0 when there was no caller or it was
  // cancelled before connecting.
  ~Transfer() {
    if (caller_ && cancelHandler_ != 0)
      g_cancellable_disconnect(caller_.get(), cancelHandler_);
  }

  void start(const FetchRequest& request) {
    if (caller_) {
      // Called at once when it is cancelled already.
      cancelHandler_ =
          g_cancellable_connect(caller_.get(), G_CALLBACK(+[](GCancellable*, gpointer operation) {
                                  g_cancellable_cancel(G_CANCELLABLE(operation));
                                }),
                                g_object_ref(operation_.get()), g_object_unref);
    }
    const char* method = request.method == FetchRequest::Method::post ? "POST" : "GET";
    // Null both for an address that isWebAddress() turns down and for one libsoup cannot parse.
    message_ =
        adopt(isWebAddress(request.uri) ? soup_message_new(method, request.uri.c_str()) : nullptr);
    if (!message_) {
      later(FetchFailure{"not a valid http(s) address: " + request.uri});
      return;
    }
    SoupMessageHeaders* headers = soup_message_get_request_headers(message_.get());
    if (request.authorization)
      soup_message_headers_replace(headers, "Authorization", request.authorization->c_str());
    if (request.body) {
      // g_bytes_new copies the body, so the request need not outlive start().
      GBytes* body = g_bytes_new(request.body->data(), request.body->size());
      soup_message_set_request_body_from_bytes(message_.get(), request.bodyType.c_str(), body);
      g_bytes_unref(body);
      soup_message_add_flags(message_.get(), SOUP_MESSAGE_NO_REDIRECT);
    }
    if (!request.followRedirects)
      soup_message_add_flags(message_.get(), SOUP_MESSAGE_NO_REDIRECT);
    if (request.deadline)
      startDeadline(*request.deadline);
    soup_session_send_async(session_.get(), message_.get(), G_PRIORITY_DEFAULT, operation_.get(),
                            &Transfer::resume<&Transfer::onSent>, hold());
  }

 private:
  using Hold = std::shared_ptr<Transfer>;

  // Puts a shared reference on the heap so that it fits through a gpointer. Whoever receives it
  // must delete it: resume() does so for async calls, the destroy notify for the idle source.
  gpointer hold() { return new Hold(shared_from_this()); }

  // Adapts a member function to GAsyncReadyCallback. The reference is dropped only after the step
  // returns, so a step that starts another operation has already taken a new hold, and one that
  // does not lets the transfer go.
  template <void (Transfer::*step)(GObject*, GAsyncResult*)>
  static void resume(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Hold> self(static_cast<Hold*>(data));
    ((**self).*step)(source, result);
  }

  // Delivers `outcome` from the main loop, never from inside start().
  void later(FetchOutcome outcome) {
    // Parked in a member, as the idle callback receives nothing but the hold.
    pending_ = std::move(outcome);
    GSource* idle = g_idle_source_new();
    g_source_set_callback(
        idle,
        +[](gpointer data) {
          Hold& self = *static_cast<Hold*>(data);
          self->deliver(std::move(*self->pending_));
          self->end();
          return G_SOURCE_REMOVE;
        },
        hold(), +[](gpointer data) { delete static_cast<Hold*>(data); });
    g_source_attach(idle, context_.get());
    g_source_unref(idle);
  }

  void startDeadline(std::chrono::milliseconds deadline) {
    deadline_.reset(g_timeout_source_new(static_cast<guint>(deadline.count())));
    // A weak reference: the deadline alone does not keep the transfer alive.
    g_source_set_callback(
        deadline_.get(),
        +[](gpointer data) {
          // lock() yields null once the transfer is gone. Otherwise `self` keeps it alive while
          // deliver() destroys the very source that is being dispatched.
          if (Hold self = static_cast<std::weak_ptr<Transfer>*>(data)->lock()) {
            // Delivered before cancelling: the cancelled step still comes back through fail(),
            // finds done_ empty, and only end() has an effect then.
            self->deliver(FetchTimedOut{});
            g_cancellable_cancel(self->operation_.get());
          }
          return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<Transfer>(weak_from_this()),
        +[](gpointer data) { delete static_cast<std::weak_ptr<Transfer>*>(data); });
    g_source_attach(deadline_.get(), context_.get());
  }

  void onSent(GObject* source, GAsyncResult* result) {
    GError* error = nullptr;
    stream_ = adopt(soup_session_send_finish(SOUP_SESSION(source), result, &error));
    if (!stream_) {
      fail(ErrorPtr(error));
      return;
    }
    // The announced length refuses a plain body at once; an encoded body's
    // length is of what comes over the wire, so only its decoded bytes, as
    // they are read, count against the limit.
    SoupMessageHeaders* headers = soup_message_get_response_headers(message_.get());
    if (!isEncoded(headers) &&
        soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        soup_message_headers_get_content_length(headers) > static_cast<goffset>(limit_)) {
      finish(FetchFailure{tooLargeText(limit_)});
      return;
    }
    readNext();
  }

  void readNext() {
    g_input_stream_read_bytes_async(stream_.get(), kReadChunkBytes, G_PRIORITY_DEFAULT,
                                    operation_.get(), &Transfer::resume<&Transfer::onRead>, hold());
  }

  void onRead(GObject* source, GAsyncResult* result) {
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (bytes == nullptr) {
      fail(ErrorPtr(error));
      return;
    }
    gsize size = 0;
    const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // An empty read marks the end of the body, not an error.
    if (size == 0) {
      g_bytes_unref(bytes);
      complete();
      return;
    }
    // Subtracting cannot wrap, because bodySize_ never exceeds limit_, whereas adding could
    // overflow with a huge limit. With a limit of 100 and 80 bytes held, a chunk of 20 is kept and
    // one of 21 is refused.
    if (size > limit_ - bodySize_) {
      g_bytes_unref(bytes);
      finish(FetchFailure{tooLargeText(limit_)});
      return;
    }
    reply_.chunks.emplace_back(chunk, size);
    bodySize_ += size;
    g_bytes_unref(bytes);
    readNext();
  }

  // Any HTTP status ends up here as a FetchReply, a 404 as much as a 200; judging it is left to
  // the caller.
  void complete() {
    reply_.status = soup_message_get_status(message_.get());
    GHashTable* params = nullptr;
    if (soup_message_headers_get_content_type(soup_message_get_response_headers(message_.get()),
                                              &params) != nullptr &&
        params != nullptr) {
      // The text belongs to the table, so it is copied into the reply before the table is
      // destroyed.
      if (const auto* charset = static_cast<const char*>(g_hash_table_lookup(params, "charset")))
        reply_.charset = charset;
    }
    if (params != nullptr)
      g_hash_table_destroy(params);
    finish(std::move(reply_));
  }

  // `error` must not be null. A cancellation by the caller also arrives here, as a plain failure
  // that deliver() turns into FetchCancelled.
  void fail(ErrorPtr error) {
    if (isSocketLevel(error.get()))
      finish(FetchSocketFailure{error->message});
    else
      finish(FetchFailure{error->message});
  }

  void finish(FetchOutcome outcome) {
    deliver(std::move(outcome));
    end();
  }

  // Every outcome passes through here, and the first one wins; later ones are dropped.
  void deliver(FetchOutcome outcome) {
    if (!done_)
      return;
    // Emptied before the call, so that nothing reached from within the callback can deliver again.
    // A moved-from std::function is not guaranteed to be empty, hence the explicit null.
    auto done = std::move(done_);
    done_ = nullptr;
    deadline_.reset();
    // Whatever the steps brought, a cancelled exchange reports only that.
    if (caller_ && g_cancellable_is_cancelled(caller_.get()))
      outcome = FetchCancelled{};
    done(std::move(outcome));
  }

  // Closes the connection of a session of our own (also one whose body was not
  // read to its end).
  void end() {
    deadline_.reset();
    // A session handed in by the caller is left alone, since aborting it would end the other
    // exchanges on it.
    if (ownSession_)
      soup_session_abort(session_.get());
  }

  ContextPtr context_;
  // Separate from caller_ so that the deadline can stop this exchange without cancelling whatever
  // else the caller's cancellable governs. start() links the two in one direction only.
  GObjectPtr<GCancellable> operation_;
  GObjectPtr<GCancellable> caller_;
  gulong cancelHandler_ = 0;
  // Must stay declared before session_, whose initialiser reads it: members are initialised in
  // declaration order.
  bool ownSession_;
  GObjectPtr<SoupSession> session_;
  GObjectPtr<SoupMessage> message_;
  GObjectPtr<GInputStream> stream_;
  SourcePtr deadline_;
  std::size_t limit_;
  // Sum of the sizes in reply_.chunks, at most limit_.
  std::size_t bodySize_ = 0;
  FetchReply reply_;
  std::optional<FetchOutcome> pending_;
  // Empty once the outcome was delivered (or given up on at the deadline).
  std::function<void(FetchOutcome)> done_;
};

void startExchange(const FetchRequest& request, std::function<void(FetchOutcome)> done) {
  // The shared pointer has to exist before start() runs, because hold() calls shared_from_this().
  // It goes at the end of this statement, and from then on the pending steps keep the transfer
  // alive.
  std::make_shared<Transfer>(request, std::move(done))->start(request);
}

SoupSession* newSoupSession(int maxConnectionsPerHost, int timeoutSeconds) {
  // The connection cap can only be given as the session is made; set later,
  // libsoup warns and keeps its default.
  SoupSession* session = maxConnectionsPerHost >= 0
                             ? SOUP_SESSION(g_object_new(SOUP_TYPE_SESSION, "max-conns-per-host",
                                                         maxConnectionsPerHost, nullptr))
                             : soup_session_new();
  if (timeoutSeconds >= 0)
    g_object_set(session, "timeout", static_cast<guint>(timeoutSeconds), nullptr);
  return session;
}

void abortSoupSession(SoupSession* session) {
  soup_session_abort(session);
}

constexpr HttpClientModule kModule{runtime::moduleTableHeader<HttpClientModule>(), startExchange,
                                   newSoupSession, abortSoupSession};

}  // namespace
}  // namespace kivo::net

extern "C" G_MODULE_EXPORT const kivo::runtime::ModuleTableHeader* kivo_http_client_module() {
  return &kivo::net::kModule.header;
}
