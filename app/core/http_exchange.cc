#include "app/core/http_exchange.h"

#include <libsoup/soup.h>

#include <utility>

#include "app/core/async_calls.h"

namespace kivo {

namespace {

constexpr gsize kReadChunkBytes = gsize{64} * 1024;
constexpr auto kRequestBodyType = "text/plain; charset=utf-8";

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
    case G_IO_ERROR_TIMED_OUT:
      return true;
    default:
      return false;
  }
}

// libsoup takes any scheme and would, for example, connect to an FTP port.
bool isHttpAddress(GUri* uri) {
  const char* scheme = g_uri_get_scheme(uri);
  return g_ascii_strcasecmp(scheme, "https") == 0 || g_ascii_strcasecmp(scheme, "http") == 0;
}

// One exchange in flight. It owns itself: it is created by start() and deletes itself
// when libsoup has finished with it. A time limit that runs out delivers the time-out
// and cancels the exchange, so a server that never answers does not keep it (and the
// request body, which may hold a password) alive.
class Exchange {
 public:
  static void start(const HttpRequest& request, std::function<void(HttpOutcome)> done) {
    GMainContext* context = g_main_context_get_thread_default();
    const char* method = request.method == HttpRequest::Method::post ? "POST" : "GET";
    SoupMessage* message = soup_message_new(method, request.uri.c_str());
    if (message != nullptr && !isHttpAddress(soup_message_get_uri(message))) {
      g_object_unref(message);
      message = nullptr;
    }
    if (message == nullptr) {
      callLater([done = std::move(done), uri = request.uri] {
        done(HttpFailure{"not a valid http(s) address: " + uri});
      });
      return;
    }
    auto* exchange = new Exchange(context, message, std::move(done));
    exchange->send(request);
  }

  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

 private:
  Exchange(GMainContext* context, SoupMessage* message, std::function<void(HttpOutcome)> done)
      : context_(context ? g_main_context_ref(context) : nullptr),
        session_(soup_session_new()),
        message_(message),
        cancellable_(g_cancellable_new()),
        done_(std::move(done)) {}

  ~Exchange() {
    if (stream_ != nullptr)
      g_object_unref(stream_);
    g_object_unref(cancellable_);
    g_object_unref(message_);
    g_object_unref(session_);
    if (context_ != nullptr)
      g_main_context_unref(context_);
  }

  void send(const HttpRequest& request) {
    SoupMessageHeaders* headers = soup_message_get_request_headers(message_);
    if (request.authorization)
      soup_message_headers_replace(headers, "Authorization", request.authorization->c_str());
    if (request.body) {
      GBytes* body = g_bytes_new(request.body->data(), request.body->size());
      soup_message_set_request_body_from_bytes(message_, kRequestBodyType, body);
      g_bytes_unref(body);
      // A redirected POST would be resent as a GET elsewhere and could report a
      // write that never happened as done; the redirect status is the answer.
      soup_message_add_flags(message_, SOUP_MESSAGE_NO_REDIRECT);
    }
    if (request.timeLimit) {
      timer_ = g_timeout_source_new(static_cast<guint>(request.timeLimit->count()));
      g_source_set_callback(timer_, &Exchange::onTimeLimit, this, nullptr);
      g_source_attach(timer_, context_);
      g_source_unref(timer_);
    }
    soup_session_send_async(session_, message_, G_PRIORITY_DEFAULT, cancellable_, &Exchange::onSent,
                            this);
  }

  static gboolean onTimeLimit(gpointer data) {
    auto* self = static_cast<Exchange*>(data);
    self->timer_ = nullptr;
    self->deliver(HttpTimedOut{});
    // The pending send or read ends with a cancelled error, which frees the exchange.
    g_cancellable_cancel(self->cancellable_);
    return G_SOURCE_REMOVE;
  }

  static void onSent(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<Exchange*>(data);
    GError* error = nullptr;
    self->stream_ = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (self->stream_ == nullptr) {
      self->fail(error);
      return;
    }
    if (!self->done_) {
      self->end();
      return;
    }
    SoupMessageHeaders* headers = soup_message_get_response_headers(self->message_);
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        soup_message_headers_get_content_length(headers) > static_cast<goffset>(kMaxReplyBytes)) {
      self->refuseOversized();
      return;
    }
    self->readNext();
  }

  void readNext() {
    g_input_stream_read_bytes_async(stream_, kReadChunkBytes, G_PRIORITY_DEFAULT, cancellable_,
                                    &Exchange::onRead, this);
  }

  static void onRead(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<Exchange*>(data);
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (bytes == nullptr) {
      self->fail(error);
      return;
    }
    gsize size = 0;
    const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (size == 0) {
      g_bytes_unref(bytes);
      self->complete();
      return;
    }
    if (!self->done_) {
      g_bytes_unref(bytes);
      self->end();
      return;
    }
    if (size > kMaxReplyBytes - self->bodySize_) {
      g_bytes_unref(bytes);
      self->refuseOversized();
      return;
    }
    self->chunks_.emplace_back(chunk, size);
    self->bodySize_ += size;
    g_bytes_unref(bytes);
    self->readNext();
  }

  void complete() {
    HttpReply reply;
    reply.status = soup_message_get_status(message_);
    GHashTable* params = nullptr;
    if (soup_message_headers_get_content_type(soup_message_get_response_headers(message_),
                                              &params) != nullptr &&
        params != nullptr) {
      if (const auto* charset = static_cast<const char*>(g_hash_table_lookup(params, "charset")))
        reply.charset = charset;
    }
    if (params != nullptr)
      g_hash_table_destroy(params);
    reply.chunks = std::move(chunks_);
    deliver(std::move(reply));
    end();
  }

  void refuseOversized() {
    deliver(HttpFailure{"the reply is larger than " + std::to_string(kMaxReplyBytes) + " bytes"});
    end();
  }

  void fail(GError* error) {
    std::string detail = error->message;
    bool socketLevel = isSocketLevel(error);
    g_error_free(error);
    if (socketLevel)
      deliver(HttpSocketFailure{std::move(detail)});
    else
      deliver(HttpFailure{std::move(detail)});
    end();
  }

  void deliver(HttpOutcome outcome) {
    if (!done_)
      return;
    auto done = std::move(done_);
    done_ = nullptr;
    if (timer_ != nullptr) {
      g_source_destroy(timer_);
      timer_ = nullptr;
    }
    done(std::move(outcome));
  }

  // Closes the connection (also one whose body was not read to its end) and frees
  // the exchange; nothing may touch `this` afterwards.
  void end() {
    if (timer_ != nullptr)
      g_source_destroy(timer_);
    soup_session_abort(session_);
    delete this;
  }

  GMainContext* context_;
  SoupSession* session_;
  SoupMessage* message_;
  GCancellable* cancellable_;
  GInputStream* stream_ = nullptr;
  GSource* timer_ = nullptr;
  std::vector<std::string> chunks_;
  std::size_t bodySize_ = 0;
  // Empty once the outcome was delivered (or given up on at the time limit).
  std::function<void(HttpOutcome)> done_;
};

}  // namespace

std::string HttpReply::body() const {
  std::size_t size = 0;
  for (const std::string& chunk : chunks)
    size += chunk.size();
  std::string joined;
  joined.reserve(size);
  for (const std::string& chunk : chunks)
    joined += chunk;
  return joined;
}

void sendHttpRequest(const HttpRequest& request, std::function<void(HttpOutcome)> done) {
  Exchange::start(request, std::move(done));
}

}  // namespace kivo
