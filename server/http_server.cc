#include "server/http_server.h"

#include <array>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "server/write_bodies.h"

namespace kivo::server {
namespace {

// Per-message state kept on the message itself.
GQuark startQuark() {
  return g_quark_from_static_string("kivo-started");
}
GQuark bodyQuark() {
  return g_quark_from_static_string("kivo-body");
}

constexpr std::size_t kRefusalDrainBytes = std::size_t{8} * 1024 * 1024;
constexpr guint kRefusalDrainMs = 2000;

// The request body, collected by us so that its size stays bounded even for
// a chunked upload that never ends. `limit` is 0 for requests that take none.
struct BoundedBody {
  std::size_t limit = 0;
  std::string bytes;
  std::optional<ApiReply> refusal;
};

ApiReply refusalFor(const BoundedBody& body) {
  return body.limit > 0 ? textReply(400, "Body too large")
                        : textReply(413, "This request takes no body");
}

std::size_t bodyLimit(SoupServerMessage* msg) {
  std::string_view path = g_uri_get_path(soup_server_message_get_uri(msg));
  std::string_view prefix = kApiPrefix;
  if (!path.starts_with(prefix)) {
    return 0;
  }
  bool takesBody =
      DirectoryApi::takesBody(soup_server_message_get_method(msg), path.substr(prefix.size()));
  return takesBody ? kMaxBodyBytes : 0;
}

void logRequest(SoupServerMessage* msg) {
  auto* started = static_cast<gint64*>(g_object_get_qdata(G_OBJECT(msg), startQuark()));
  GUri* uri = soup_server_message_get_uri(msg);
  if (started == nullptr || uri == nullptr) {
    return;  // nothing readable arrived
  }
  double ms = static_cast<double>(g_get_monotonic_time() - *started) / 1000.0;
  // The path only: no query, no headers (tokens), no bodies (passwords).
  std::fprintf(stderr, "%s %s %u %.1f ms\n", soup_server_message_get_method(msg),
               g_uri_get_path(uri), soup_server_message_get_status(msg), ms);
  std::fflush(stderr);
}

// The last reply on a connection taken over from libsoup, which would read a
// whole body, however long, before sending any reply. After the reply it
// reads and drops what the client still sends, for a bounded time and
// amount, so that closing does not reset the connection before the client
// has read the reply. Deletes itself when the connection is closed.
class LastReply {
 public:
  static void send(GIOStream* stream, std::string reply, bool plainTcp) {
    new LastReply(stream, std::move(reply), plainTcp);
  }

 private:
  LastReply(GIOStream* stream, std::string reply, bool plainTcp)
      : stream_(stream), reply_(std::move(reply)), plainTcp_(plainTcp) {
    timeout_ = g_timeout_add(kRefusalDrainMs, &LastReply::onTimeout, this);
    g_output_stream_write_all_async(g_io_stream_get_output_stream(stream_), reply_.data(),
                                    reply_.size(), G_PRIORITY_DEFAULT, cancellable_,
                                    &LastReply::onWritten, this);
  }
  ~LastReply() {
    g_object_unref(cancellable_);
    g_object_unref(stream_);
  }
  LastReply(const LastReply&) = delete;
  LastReply& operator=(const LastReply&) = delete;

  static gboolean onTimeout(gpointer self) {
    auto* reply = static_cast<LastReply*>(self);
    reply->timeout_ = 0;
    g_cancellable_cancel(reply->cancellable_);
    return G_SOURCE_REMOVE;
  }
  static void onWritten(GObject* out, GAsyncResult* result, gpointer self) {
    auto* reply = static_cast<LastReply*>(self);
    if (!g_output_stream_write_all_finish(G_OUTPUT_STREAM(out), result, nullptr, nullptr)) {
      reply->close();
      return;
    }
    // On plain TCP the client learns at once that nothing more comes; a TLS
    // stream ends with its own close instead.
    auto* socket = static_cast<GSocket*>(g_object_get_data(G_OBJECT(reply->stream_), "GSocket"));
    if (reply->plainTcp_ && socket != nullptr) {
      g_socket_shutdown(socket, FALSE, TRUE, nullptr);
    }
    reply->drain();
  }
  void drain() {
    g_input_stream_read_async(g_io_stream_get_input_stream(stream_), sink_.data(), sink_.size(),
                              G_PRIORITY_DEFAULT, cancellable_, &LastReply::onRead, this);
  }
  static void onRead(GObject* in, GAsyncResult* result, gpointer self) {
    auto* reply = static_cast<LastReply*>(self);
    gssize read = g_input_stream_read_finish(G_INPUT_STREAM(in), result, nullptr);
    if (read <= 0 || (reply->drained_ += static_cast<std::size_t>(read)) > kRefusalDrainBytes) {
      reply->close();
      return;
    }
    reply->drain();
  }
  void close() {
    if (timeout_ != 0) {
      g_source_remove(timeout_);
    }
    g_io_stream_close_async(
        stream_, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* stream, GAsyncResult* result, gpointer self) {
          g_io_stream_close_finish(G_IO_STREAM(stream), result, nullptr);
          delete static_cast<LastReply*>(self);
        },
        this);
  }

  GIOStream* stream_;
  std::string reply_;
  bool plainTcp_;
  GCancellable* cancellable_ = g_cancellable_new();
  guint timeout_ = 0;
  std::array<char, 16384> sink_{};
  std::size_t drained_ = 0;
};

// Answers now and leaves the body unread. Over HTTP/2 a connection carries
// other requests too, so there the reply waits for the body's end, which
// onChunk drops as it comes.
void refuseBody(SoupServerMessage* msg, BoundedBody& body) {
  body.bytes.clear();
  body.refusal = refusalFor(body);
  if (soup_server_message_get_http_version(msg) == SOUP_HTTP_2_0) {
    sendReply(msg, *body.refusal);
    return;
  }
  const auto& reply = *body.refusal;
  std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                     soup_status_get_phrase(reply.status) +
                     "\r\nContent-Type: " + reply.contentType +
                     "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                     "\r\nConnection: close\r\n\r\n" + reply.body;
  bool plainTcp = std::string_view(g_uri_get_scheme(soup_server_message_get_uri(msg))) == "http";
  soup_server_message_set_status(msg, reply.status, nullptr);
  logRequest(msg);  // a connection taken over never reports the request finished
  // Stealing frees the message's reading state: `msg` and `body` are not
  // used after it.
  if (GIOStream* stream = soup_server_message_steal_connection(msg)) {
    LastReply::send(stream, std::move(text), plainTcp);
  }
}

void onChunk(SoupServerMessage* msg, GBytes* chunk, gpointer) {
  auto* body = static_cast<BoundedBody*>(g_object_get_qdata(G_OBJECT(msg), bodyQuark()));
  if (body->refusal) {
    return;
  }
  gsize size = 0;
  auto* data = static_cast<const char*>(g_bytes_get_data(chunk, &size));
  if (body->bytes.size() + size > body->limit) {
    refuseBody(msg, *body);
    return;
  }
  body->bytes.append(data, size);
}

// True when the request's body was refused; the refusal is then the reply.
bool bodyRefused(SoupServerMessage* msg) {
  auto* body = static_cast<BoundedBody*>(g_object_get_qdata(G_OBJECT(msg), bodyQuark()));
  if (body != nullptr && body->refusal) {
    sendReply(msg, *body->refusal);
    return true;
  }
  return false;
}

std::runtime_error glibError(const std::string& what, GError* error) {
  std::string text = what + ": " + (error != nullptr ? error->message : "unknown error");
  g_clear_error(&error);
  return std::runtime_error(text);
}

// The address the one listening socket is bound to, port 0 resolved. Read from the
// socket itself: libsoup 3.2's soup_server_get_uris keeps the address it reads in
// its listener and never frees it.
std::string listeningOrigin(SoupServer* server, const char* scheme) {
  GSList* sockets = soup_server_get_listeners(server);
  GSocketAddress* bound = g_socket_get_local_address(static_cast<GSocket*>(sockets->data), nullptr);
  g_slist_free(sockets);
  auto* inet = G_INET_SOCKET_ADDRESS(bound);
  gchar* host = g_inet_address_to_string(g_inet_socket_address_get_address(inet));
  gchar* text = g_uri_join(G_URI_FLAGS_NONE, scheme, nullptr, host,
                           g_inet_socket_address_get_port(inet), "", nullptr, nullptr);
  std::string origin = text;
  g_free(text);
  g_free(host);
  g_object_unref(bound);
  return origin;
}

GSocketAddress* parseListenAddress(const std::string& text) {
  GError* error = nullptr;
  GSocketConnectable* parsed = g_network_address_parse(text.c_str(), 0, &error);
  if (parsed == nullptr) {
    throw glibError("invalid --listen address " + text, error);
  }
  std::string host = g_network_address_get_hostname(G_NETWORK_ADDRESS(parsed));
  auto port = g_network_address_get_port(G_NETWORK_ADDRESS(parsed));
  g_object_unref(parsed);
  GInetAddress* inet = host == "localhost" ? g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4)
                                           : g_inet_address_new_from_string(host.c_str());
  if (inet == nullptr) {
    throw std::runtime_error("--listen needs an IP address, not " + host);
  }
  GSocketAddress* address = g_inet_socket_address_new(inet, port);
  g_object_unref(inet);
  return address;
}

std::string uriQuery(SoupServerMessage* msg) {
  const char* query = g_uri_get_query(soup_server_message_get_uri(msg));
  return query != nullptr ? query : "";
}

}  // namespace

void sendReply(SoupServerMessage* msg, const ApiReply& reply) {
  soup_server_message_set_status(msg, reply.status, nullptr);
  soup_server_message_set_response(msg, reply.contentType.c_str(), SOUP_MEMORY_COPY,
                                   reply.body.data(), reply.body.size());
}

HttpServer::HttpServer(DirectoryApi& api, const ListenOptions& options) : api_(api) {
  GTlsCertificate* certificate = nullptr;
  if (!options.certificateFile.empty() || !options.keyFile.empty()) {
    GError* error = nullptr;
    certificate = g_tls_certificate_new_from_files(options.certificateFile.c_str(),
                                                   options.keyFile.c_str(), &error);
    if (certificate == nullptr) {
      throw glibError("cannot load the certificate", error);
    }
  }
  server_ =
      soup_server_new("server-header", "kivo_server", "tls-certificate", certificate, nullptr);
  // libsoup runs the early handler of the most specific path only, so every
  // path that has a handler gets the early one too.
  soup_server_add_early_handler(server_, nullptr, &HttpServer::onEarly, this, nullptr);
  soup_server_add_handler(server_, nullptr, &HttpServer::onOther, this, nullptr);
  soup_server_add_early_handler(server_, kApiPrefix, &HttpServer::onEarly, this, nullptr);
  soup_server_add_handler(server_, kApiPrefix, &HttpServer::onApi, this, nullptr);
  if (options.fontService) {
    soup_server_add_early_handler(server_, kFontPrefix, &HttpServer::onEarly, this, nullptr);
    soup_server_add_handler(server_, kFontPrefix, &HttpServer::onFonts, this, nullptr);
  }
  g_signal_connect(server_, "request-started", G_CALLBACK(&HttpServer::onStarted), nullptr);
  g_signal_connect(server_, "request-finished", G_CALLBACK(&HttpServer::onFinished), nullptr);
  g_signal_connect(server_, "request-aborted", G_CALLBACK(&HttpServer::onFinished), nullptr);

  GSocketAddress* address = nullptr;
  try {
    address = parseListenAddress(options.address);
  } catch (...) {
    g_clear_object(&certificate);
    g_object_unref(server_);
    throw;
  }
  GError* error = nullptr;
  bool https = certificate != nullptr;
  auto listenOptions = https ? SOUP_SERVER_LISTEN_HTTPS : static_cast<SoupServerListenOptions>(0);
  bool listening = soup_server_listen(server_, address, listenOptions, &error);
  g_object_unref(address);
  g_clear_object(&certificate);
  if (!listening) {
    g_object_unref(server_);
    throw glibError("cannot listen on " + options.address, error);
  }
  origin_ = listeningOrigin(server_, https ? "https" : "http");
}

HttpServer::~HttpServer() {
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

void HttpServer::onStarted(SoupServer*, SoupServerMessage* msg, gpointer) {
  auto* started = g_new(gint64, 1);
  *started = g_get_monotonic_time();
  g_object_set_qdata_full(G_OBJECT(msg), startQuark(), started, g_free);
}

void HttpServer::onFinished(SoupServer*, SoupServerMessage* msg, gpointer) {
  logRequest(msg);
}

void HttpServer::onEarly(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
  // The body is collected by onChunk instead of libsoup, which would keep
  // all of it in memory whatever its size.
  auto* body = new BoundedBody;
  body->limit = bodyLimit(msg);
  soup_message_body_set_accumulate(soup_server_message_get_request_body(msg), FALSE);
  g_object_set_qdata_full(G_OBJECT(msg), bodyQuark(), body,
                          [](gpointer body) { delete static_cast<BoundedBody*>(body); });
  g_signal_connect(msg, "got-chunk", G_CALLBACK(onChunk), nullptr);
  auto* headers = soup_server_message_get_request_headers(msg);
  auto encoding = soup_message_headers_get_encoding(headers);
  bool tooLarge =
      encoding == SOUP_ENCODING_CONTENT_LENGTH
          ? soup_message_headers_get_content_length(headers) > static_cast<goffset>(body->limit)
          : encoding != SOUP_ENCODING_NONE && body->limit == 0;
  if (tooLarge) {
    refuseBody(msg, *body);
  }
}

void HttpServer::onApi(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                       gpointer self) {
  auto& server = *static_cast<HttpServer*>(self);
  if (bodyRefused(msg)) {
    return;
  }
  auto* body = static_cast<BoundedBody*>(g_object_get_qdata(G_OBJECT(msg), bodyQuark()));
  ApiRequest request;
  request.method = soup_server_message_get_method(msg);
  request.path = std::string(path).substr(std::string_view(kApiPrefix).size());
  request.query = uriQuery(msg);
  if (const char* authorization = soup_message_headers_get_one(
          soup_server_message_get_request_headers(msg), "Authorization")) {
    request.authorization = authorization;
  }
  if (body != nullptr) {
    request.body = body->bytes;
  }
  if (DirectoryApi::isSignIn(request)) {
    auto started = server.api_.startSignIn(request);
    if (auto* check = std::get_if<DirectoryApi::PasswordCheck>(&started)) {
      server.signIn(msg, std::move(*check));
    } else {
      sendReply(msg, std::get<ApiReply>(started));
    }
    return;
  }
  sendReply(msg, server.api_.handle(request));
}

namespace {

struct SignInJob {
  DirectoryApi* api;
  SignInGate* gate;
  SoupServerMessage* msg;
  DirectoryApi::PasswordCheck check;
  std::string address;
  bool matched = false;
};

SignInGate::Milliseconds monotonicMs() {
  return g_get_monotonic_time() / 1000;
}

ApiReply refusedSignIn(const SignInGate::Admission& admission) {
  if (admission.verdict == SignInGate::Verdict::kBusy) {
    return textReply(503, "The server is busy with other sign-ins. Please try again in a moment.");
  }
  auto seconds = (admission.retryAfter + 999) / 1000;
  return textReply(429, "Too many failed sign-ins. Please try again in " + std::to_string(seconds) +
                            (seconds == 1 ? " second." : " seconds."));
}

}  // namespace

void HttpServer::signIn(SoupServerMessage* msg, DirectoryApi::PasswordCheck check) {
  const char* host = soup_server_message_get_remote_host(msg);
  std::string address = host != nullptr ? host : "";
  auto admission = signIns_.admit(address, monotonicMs());
  if (admission.verdict == SignInGate::Verdict::kAdmitted) {
    startSignIn(msg, std::move(check), std::move(address));
    return;
  }
  sendReply(msg, refusedSignIn(admission));
  auto seconds = std::to_string((admission.retryAfter + 999) / 1000);
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Retry-After",
                               seconds.c_str());
}

void HttpServer::startSignIn(SoupServerMessage* msg, DirectoryApi::PasswordCheck check,
                             std::string address) {
  auto* job = new SignInJob{&api_, &signIns_, SOUP_SERVER_MESSAGE(g_object_ref(msg)),
                            std::move(check), std::move(address)};
  soup_server_message_pause(msg);
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) {
        auto* job = static_cast<SignInJob*>(data);
        job->gate->finished(job->address, job->matched, monotonicMs());
        sendReply(job->msg, job->api->finishSignIn(job->check.username, job->matched));
        soup_server_message_unpause(job->msg);
        g_object_unref(job->msg);
        delete job;
      },
      job);
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<SignInJob*>(data);
    job->matched = job->check.matches();
    g_task_return_boolean(task, TRUE);
  });
  g_object_unref(task);
}

void HttpServer::onFonts(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                         gpointer self) {
  auto& server = *static_cast<HttpServer*>(self);
  if (bodyRefused(msg)) {
    return;
  }
  auto method = std::string_view(soup_server_message_get_method(msg));
  if (method != "GET" && method != "HEAD") {
    sendReply(msg, textReply(405, "Method not allowed"));
    return;
  }
  GUri* uri = soup_server_message_get_uri(msg);
  gchar* base = g_uri_join(G_URI_FLAGS_NONE, g_uri_get_scheme(uri), nullptr, g_uri_get_host(uri),
                           g_uri_get_port(uri), kFontPrefix, nullptr, nullptr);
  std::string below = std::string(path).substr(std::string_view(kFontPrefix).size());
  sendReply(msg, server.fonts_.handle(below, uriQuery(msg), base));
  g_free(base);
}

void HttpServer::onOther(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
  if (!bodyRefused(msg)) {
    sendReply(msg, textReply(404, "Not found"));
  }
}

}  // namespace kivo::server
