#include "server/http_server.h"

#include <glib/gstdio.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "server/in_flight_memory.h"
#include "server/peer_address.h"
#include "server/reply_compression.h"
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
  explicit BoundedBody(std::shared_ptr<InFlightMemory> memory) : memory(std::move(memory)) {}
  ~BoundedBody() { drop(); }
  BoundedBody(const BoundedBody&) = delete;
  BoundedBody& operator=(const BoundedBody&) = delete;

  void drop() {
    memory->giveBody(bytes.size());
    bytes.clear();
  }

  std::shared_ptr<InFlightMemory> memory;
  std::size_t limit = 0;
  std::string bytes;  // taken from `memory` as it grows
  std::optional<ApiReply> refusal;
};

constexpr const char* kBusy = "The server is busy. Please try again in a moment.";

ApiReply refusalFor(const BoundedBody& body) {
  return body.limit > 0 ? textReply(413, "Body too large")
                        : textReply(400, "This request takes no body");
}

// libsoup 3.2 knows no phrase for 429 ("Unknown Error").
const char* reasonPhrase(unsigned status) {
  return status == 429 ? "Too Many Requests" : soup_status_get_phrase(status);
}

void setStatus(SoupServerMessage* msg, unsigned status) {
  soup_server_message_set_status(msg, status, reasonPhrase(status));
}

// The text as a terminal shows it harmlessly: every byte outside printable
// ASCII, and the backslash, as \xHH, so that a request cannot move the
// cursor, clear the screen or forge a line of the log.
std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f || c == '\\') {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

// The request's path below the directory protocol's prefix, or nothing for
// a request outside it.
std::optional<std::string_view> apiPath(SoupServerMessage* msg) {
  std::string_view path = g_uri_get_path(soup_server_message_get_uri(msg));
  std::string_view prefix = kApiPrefix;
  if (!path.starts_with(prefix)) {
    return std::nullopt;
  }
  return path.substr(prefix.size());
}

std::size_t bodyLimit(SoupServerMessage* msg) {
  auto path = apiPath(msg);
  if (!path || !DirectoryApi::takesBody(soup_server_message_get_method(msg), *path)) {
    return 0;
  }
  return *path == "/signin" ? kMaxSignInBodyBytes : kMaxBodyBytes;
}

// A write that carries no credentials at all is refused before its body is
// read: nothing in the body could change the answer.
bool lacksCredentials(SoupServerMessage* msg) {
  auto path = apiPath(msg);
  return path && DirectoryApi::needsSignIn(soup_server_message_get_method(msg), *path) &&
         soup_message_headers_get_one(soup_server_message_get_request_headers(msg),
                                      "Authorization") == nullptr;
}

void logRequest(SoupServerMessage* msg) {
  auto* started = static_cast<gint64*>(g_object_get_qdata(G_OBJECT(msg), startQuark()));
  GUri* uri = soup_server_message_get_uri(msg);
  if (started == nullptr || uri == nullptr) {
    return;  // nothing readable arrived
  }
  double ms = static_cast<double>(g_get_monotonic_time() - *started) / 1000.0;
  // The client's address (behind a proxy, the one its header carried) and
  // the path only: no query, no headers (tokens), no bodies (passwords).
  const char* client = soup_server_message_get_remote_host(msg);
  std::fprintf(stderr, "%s %s %s %u %.1f ms\n", client != nullptr ? client : "-",
               printable(soup_server_message_get_method(msg)).c_str(),
               printable(g_uri_get_path(uri)).c_str(), soup_server_message_get_status(msg), ms);
  std::fflush(stderr);
}

// The last reply on a connection taken over from libsoup, which would read a
// whole body, however long, before sending any reply. After the reply it
// reads and drops what the client still sends, for a bounded time and
// amount, so that closing does not reset the connection before the client
// has read the reply. Deletes itself when the connection is closed.
class LastReply {
 public:
  static void send(GIOStream* stream, std::string reply) {
    new LastReply(stream, std::move(reply));
  }

 private:
  LastReply(GIOStream* stream, std::string reply) : stream_(stream), reply_(std::move(reply)) {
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
    if (G_IS_SOCKET_CONNECTION(reply->stream_)) {
      g_socket_shutdown(g_socket_connection_get_socket(G_SOCKET_CONNECTION(reply->stream_)), FALSE,
                        TRUE, nullptr);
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
  GCancellable* cancellable_ = g_cancellable_new();
  guint timeout_ = 0;
  std::array<char, 16384> sink_{};
  std::size_t drained_ = 0;
};

// Answers now and leaves the body unread. Over HTTP/2 a connection carries
// other requests too, so there the reply waits for the body's end, which
// onChunk drops as it comes.
void refuseBody(SoupServerMessage* msg, BoundedBody& body, ApiReply refusal) {
  body.drop();
  body.refusal = std::move(refusal);
  if (soup_server_message_get_http_version(msg) == SOUP_HTTP_2_0) {
    sendReply(msg, *body.refusal);
    return;
  }
  const auto& reply = *body.refusal;
  std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) +
                     "\r\nContent-Type: " + reply.contentType +
                     "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                     "\r\nConnection: close\r\n\r\n" + reply.body;
  setStatus(msg, reply.status);
  logRequest(msg);  // a connection taken over never reports the request finished
  // Stealing frees the message's reading state: `msg` and `body` are not
  // used after it.
  if (GIOStream* stream = soup_server_message_steal_connection(msg)) {
    LastReply::send(stream, std::move(text));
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
    refuseBody(msg, *body, refusalFor(*body));
    return;
  }
  if (!body->memory->takeBody(size)) {
    refuseBody(msg, *body, textReply(503, kBusy));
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

// "http://HOST:PORT" of the address actually bound (port 0 resolved).
std::string originOf(GSocketAddress* bound, const char* scheme) {
  auto* inet = G_INET_SOCKET_ADDRESS(bound);
  gchar* host = g_inet_address_to_string(g_inet_socket_address_get_address(inet));
  gchar* text = g_uri_join(G_URI_FLAGS_NONE, scheme, nullptr, host,
                           g_inet_socket_address_get_port(inet), "", nullptr, nullptr);
  std::string origin = text;
  g_free(text);
  g_free(host);
  return origin;
}

// "address:port": one connection's peer end.
std::string endpointText(GSocketAddress* address) {
  if (!G_IS_INET_SOCKET_ADDRESS(address)) {
    return "";
  }
  auto* inet = G_INET_SOCKET_ADDRESS(address);
  gchar* host = g_inet_address_to_string(g_inet_socket_address_get_address(inet));
  std::string text = std::string(host) + ":" + std::to_string(g_inet_socket_address_get_port(inet));
  g_free(host);
  return text;
}

// A listening socket no one can connect to: a Unix socket whose name is gone.
// libsoup keeps a connection open for the next request only while it has a
// listening socket of its own, so it gets this one; the connections come
// from our own listener.
GSocket* unreachableListener() {
  GError* error = nullptr;
  gchar* folder = g_dir_make_tmp("kivo-server-XXXXXX", &error);
  if (folder == nullptr) {
    throw glibError("cannot make a temporary folder", error);
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = std::string(folder) + "/listener";
  int fd =
      path.size() < sizeof address.sun_path ? socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  bool listening = false;
  if (fd >= 0) {
    path.copy(address.sun_path, path.size());
    listening =
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 1) == 0;
    unlink(path.c_str());
  }
  g_rmdir(folder);
  g_free(folder);
  GSocket* socket = listening ? g_socket_new_from_fd(fd, &error) : nullptr;
  if (socket == nullptr) {
    if (fd >= 0) {
      close(fd);
    }
    throw listening ? glibError("cannot listen", error)
                    : std::runtime_error("cannot make a local socket");
  }
  return socket;
}

// Descriptors kept free of connections: the database and its journal, the
// signing key, font files, the listening socket and the main loop's own.
constexpr rlim_t kReservedDescriptors = 64;

// How many connections may be open at once without running out of file
// descriptors: past that, accept() would fail and the listening socket would
// stay ready forever.
std::size_t connectionCapacity() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return 1 << 16;
  }
  rlim_t files = limit.rlim_cur;
  return static_cast<std::size_t>(files > 2 * kReservedDescriptors ? files - kReservedDescriptors
                                                                   : files / 2);
}

// A socket listening on `address`, as GSocketListener would make it; null
// with `error` set when it cannot.
GSocket* listeningSocket(GSocketAddress* address, GError** error) {
  GSocket* socket = g_socket_new(g_socket_address_get_family(address), G_SOCKET_TYPE_STREAM,
                                 G_SOCKET_PROTOCOL_TCP, error);
  if (socket == nullptr) {
    return nullptr;
  }
  // GLib's default queue of 10 drops the connections of a burst, which then
  // wait a second for the client to try again.
  g_socket_set_listen_backlog(socket, SOMAXCONN);
  if (!g_socket_bind(socket, address, TRUE, error) || !g_socket_listen(socket, error)) {
    g_object_unref(socket);
    return nullptr;
  }
  return socket;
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

namespace {

void setRetryAfter(SoupServerMessage* msg, const ApiReply& reply) {
  if (reply.retryAfter) {
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Retry-After",
                                 std::to_string(*reply.retryAfter).c_str());
  }
}

}  // namespace

void sendReply(SoupServerMessage* msg, const ApiReply& reply) {
  setStatus(msg, reply.status);
  soup_server_message_set_response(msg, reply.contentType.c_str(), SOUP_MEMORY_COPY,
                                   reply.body.data(), reply.body.size());
  setRetryAfter(msg, reply);
}

namespace {

// A reply as the message body holds it: kept alive, and counted as in
// flight, until libsoup drops the body.
struct HeldReply {
  SharedReply reply;
  std::shared_ptr<InFlightMemory> memory;
  // The form sent: the plain body or the compressed one.
  const std::string* body;
};

}  // namespace

void HttpServer::reply(SoupServerMessage* msg, const SharedReply& reply) {
  auto* headers = soup_server_message_get_response_headers(msg);
  const bool compressible = !reply->gzipBody.empty();
  const bool compressed =
      compressible && acceptsGzip(soup_message_headers_get_one(
                          soup_server_message_get_request_headers(msg), "Accept-Encoding"));
  // Each form is held, and counted in flight, once whoever sends it.
  const std::string& body = compressed ? reply->gzipBody : reply->body;
  if (!memory_->takeReply(&body, body.size())) {
    sendReply(msg, textReply(503, kBusy));
    return;
  }
  auto* held = new HeldReply{reply, memory_, &body};
  GBytes* bytes = g_bytes_new_with_free_func(
      body.data(), body.size(),
      [](gpointer data) {
        auto* held = static_cast<HeldReply*>(data);
        held->memory->giveReply(held->body);
        delete held;
      },
      held);
  setStatus(msg, reply->status);
  soup_message_headers_set_content_type(headers, reply->contentType.c_str(), nullptr);
  setRetryAfter(msg, *reply);
  if (compressible) {
    soup_message_headers_append(headers, "Vary", "Accept-Encoding");
  }
  if (compressed) {
    soup_message_headers_replace(headers, "Content-Encoding", "gzip");
  }
  auto* response = soup_server_message_get_response_body(msg);
  soup_message_body_truncate(response);
  soup_message_body_append_bytes(response, bytes);
  g_bytes_unref(bytes);
}

// A request answered when its reply is ready, which may be after its
// handler has returned (the store's work runs elsewhere): the message is
// kept, and paused while it waits. Used on the main loop only.
class HttpServer::Answer {
 public:
  Answer(HttpServer& server, SoupServerMessage* msg)
      : server_(server), msg_(SOUP_SERVER_MESSAGE(g_object_ref(msg))) {}
  ~Answer() { g_object_unref(msg_); }
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;

  SoupServerMessage* message() const { return msg_; }
  // Once per request.
  void send(const SharedReply& reply) {
    server_.reply(msg_, reply);
    answered();
  }
  void send(const ApiReply& reply) {
    sendReply(msg_, reply);
    answered();
  }
  // Called when the handler returns: pauses the message unless answered.
  void waitUnlessAnswered() {
    if (!answered_) {
      paused_ = true;
      soup_server_message_pause(msg_);
    }
  }

 private:
  void answered() {
    answered_ = true;
    if (paused_) {
      paused_ = false;
      soup_server_message_unpause(msg_);
    }
  }

  HttpServer& server_;
  SoupServerMessage* msg_;
  bool answered_ = false;
  bool paused_ = false;
};

// One accepted connection as we watch it: its request must fully arrive
// within the request time and its reply then keep moving, or it is ended. It serves that one
// request (see onEarly) and ends when the connection object goes, whoever held it last (libsoup, a
// TLS handshake or a last reply).
class HttpServer::Connection {
 public:
  Connection(HttpServer& server, GSocketConnection* socket, std::string peer, std::string endpoint)
      : server_(server), socket_(socket), peer_(std::move(peer)), endpoint_(std::move(endpoint)) {
    g_object_weak_ref(G_OBJECT(socket_), &Connection::onGone, this);
    timer_ = g_timeout_add(server_.options_.requestTimeoutMs, &Connection::onTimeUp, this);
  }
  ~Connection() {
    if (timer_ != 0) {
      g_source_remove(timer_);
    }
    if (handshakeTimer_ != 0) {
      g_source_remove(handshakeTimer_);
    }
    if (readable_ != nullptr) {
      g_source_destroy(readable_);
      g_source_unref(readable_);
    }
    if (recheck_ != 0) {
      g_source_remove(recheck_);
    }
    if (socket_ != nullptr) {
      g_object_weak_unref(G_OBJECT(socket_), &Connection::onGone, this);
    }
    g_clear_object(&held_);
    g_clear_object(&client_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const std::string& peer() const { return peer_; }
  const std::string& endpoint() const { return endpoint_; }
  // The peer its connections count under, once counted there.
  void countedAs(std::string peer) { peer_ = std::move(peer); }
  // Behind a proxy: the client's end as the PROXY header names it, which
  // becomes the connection's endpoint; takes `client`.
  void carried(GSocketAddress* client, std::string endpoint) {
    g_clear_object(&client_);
    client_ = client;
    endpoint_ = std::move(endpoint);
  }
  // The client's end: the carried one behind a proxy, else the socket's own.
  // A new reference, or null when the socket has none.
  GSocketAddress* remoteAddress() const {
    return client_ != nullptr ? G_SOCKET_ADDRESS(g_object_ref(client_))
                              : g_socket_connection_get_remote_address(socket_, nullptr);
  }

  // The request has fully arrived: from now on its reply must make progress,
  // at least kMinReplyBytes in every reply window, or the connection ends.
  void requestRead() {
    if (timer_ != 0) {
      g_source_remove(timer_);
    }
    written_ = 0;
    timer_ = g_timeout_add(server_.options_.replyWindowMs, &Connection::onReplyWindow, this);
  }
  void wrote(std::size_t bytes) { written_ += bytes; }

  // TLS: no handshake, so neither TLS state nor a worker thread, until the
  // client has sent something; the connection then waits for a place among
  // the handshakes in flight. It holds its socket meanwhile.
  void awaitFirstBytes() {
    held_ = G_SOCKET_CONNECTION(g_object_ref(socket_));
    readable_ = g_socket_create_source(g_socket_connection_get_socket(socket_), G_IO_IN, nullptr);
    g_source_set_callback(readable_, G_SOURCE_FUNC(&Connection::onReadable), this, nullptr);
    g_source_attach(readable_, nullptr);
  }
  GSocketConnection* socket() const { return socket_; }
  // Whoever else holds the socket now keeps it; with no one, the connection
  // ends, which deletes this.
  void letGo() { g_clear_object(&held_); }
  // Its handshake must end within `ms`.
  void handshakeStarted(guint ms) {
    handshakeTimer_ = g_timeout_add(ms, &Connection::onHandshakeTimeUp, this);
  }
  void handshakeEnded() {
    if (handshakeTimer_ != 0) {
      g_source_remove(handshakeTimer_);
      handshakeTimer_ = 0;
    }
  }

 private:
  // A client hello that has not fully arrived takes no place among the
  // handshakes, whose worker would wait for the rest: the record is looked at
  // again a little later (the socket stays readable meanwhile, so waiting for
  // it to be readable again would spin).
  static constexpr guint kRecordCheckMs = 100;

  static gboolean onReadable(GSocket* socket, GIOCondition, gpointer self) {
    auto* connection = static_cast<Connection*>(self);
    g_source_unref(connection->readable_);
    connection->readable_ = nullptr;
    if (firstRecordArrived(g_socket_get_fd(socket))) {
      connection->server_.queueHandshake(connection);
    } else {
      connection->recheck_ = g_timeout_add(kRecordCheckMs, &Connection::onRecheck, self);
    }
    return G_SOURCE_REMOVE;
  }
  static gboolean onRecheck(gpointer self) {
    auto* connection = static_cast<Connection*>(self);
    connection->recheck_ = 0;
    connection->readable_ = g_socket_create_source(
        g_socket_connection_get_socket(connection->socket_), G_IO_IN, nullptr);
    g_source_set_callback(connection->readable_, G_SOURCE_FUNC(&Connection::onReadable), self,
                          nullptr);
    g_source_attach(connection->readable_, nullptr);
    return G_SOURCE_REMOVE;
  }
  // Whether the first TLS record (the client hello) is all in the socket's
  // queue; also true for anything that is no TLS record, and for a
  // connection its client has ended, whose handshake then fails at once.
  static bool firstRecordArrived(int fd) {
    pollfd ended{fd, POLLRDHUP, 0};
    if (poll(&ended, 1, 0) != 0) {
      return true;
    }
    std::array<unsigned char, 5> head{};
    auto peeked = recv(fd, head.data(), head.size(), MSG_PEEK | MSG_DONTWAIT);
    if (peeked <= 0) {
      return true;
    }
    if (head[0] != 0x16) {
      return true;
    }
    int queued = 0;
    if (peeked < static_cast<ssize_t>(head.size()) || ioctl(fd, FIONREAD, &queued) != 0) {
      return false;
    }
    auto length = static_cast<std::size_t>(head[3]) << 8 | head[4];
    return static_cast<std::size_t>(queued) >= head.size() + length;
  }
  static gboolean onHandshakeTimeUp(gpointer self) {
    auto* connection = static_cast<Connection*>(self);
    connection->handshakeTimer_ = 0;
    g_socket_shutdown(g_socket_connection_get_socket(connection->socket_), TRUE, TRUE, nullptr);
    return G_SOURCE_REMOVE;
  }
  // A reply may be paused a while (a password check) and a client reads at
  // its own pace, but one that does not read at all would hold the
  // connection and its reply for good.
  static constexpr std::size_t kMinReplyBytes = std::size_t{16} * 1024;

  static gboolean onReplyWindow(gpointer self) {
    auto* connection = static_cast<Connection*>(self);
    if (connection->written_ >= kMinReplyBytes) {
      connection->written_ = 0;
      return G_SOURCE_CONTINUE;
    }
    return onTimeUp(self);
  }
  // Ends the connection both ways; whoever reads or writes it (libsoup, the
  // handshake) sees the end and closes it, which frees its descriptor. One
  // still waiting for its handshake is let go here, which deletes it.
  static gboolean onTimeUp(gpointer self) {
    auto* connection = static_cast<Connection*>(self);
    connection->timer_ = 0;
    g_socket_shutdown(g_socket_connection_get_socket(connection->socket_), TRUE, TRUE, nullptr);
    if (GSocketConnection* held = std::exchange(connection->held_, nullptr)) {
      g_object_unref(held);
    }
    return G_SOURCE_REMOVE;
  }
  static void onGone(gpointer self, GObject*) {
    auto* connection = static_cast<Connection*>(self);
    connection->socket_ = nullptr;
    connection->server_.forget(connection);
  }

  HttpServer& server_;
  GSocketConnection* socket_;  // not owned: watched until it goes
  std::string peer_;
  std::string endpoint_;
  guint timer_ = 0;
  std::size_t written_ = 0;            // reply bytes in this reply window
  GSocketConnection* held_ = nullptr;  // while it waits for its handshake
  GSource* readable_ = nullptr;
  guint recheck_ = 0;  // until its client hello is looked at again
  guint handshakeTimer_ = 0;
  GSocketAddress* client_ = nullptr;  // carried by a PROXY header
};

HttpServer::HttpServer(DirectoryApi& api, const ListenOptions& options)
    : api_(api),
      memory_(std::make_shared<InFlightMemory>(options.inFlightBytes)),
      options_(options),
      connectionsAtMost_(connectionCapacity()) {
  if (!options.certificateFile.empty() || !options.keyFile.empty()) {
    GError* error = nullptr;
    certificate_ = g_tls_certificate_new_from_files(options.certificateFile.c_str(),
                                                    options.keyFile.c_str(), &error);
    if (certificate_ == nullptr) {
      throw glibError("cannot load the certificate", error);
    }
  }
  GSocketAddress* address = nullptr;
  try {
    address = parseListenAddress(options.address);
  } catch (...) {
    g_clear_object(&certificate_);
    throw;
  }
  service_ = g_socket_service_new();
  GError* error = nullptr;
  // Made here rather than by the service, so that stopAccepting can take
  // what the kernel has queued on it.
  listening_ = listeningSocket(address, &error);
  g_object_unref(address);
  GSocketAddress* bound = nullptr;
  if (listening_ == nullptr ||
      !g_socket_listener_add_socket(G_SOCKET_LISTENER(service_), listening_, nullptr, &error) ||
      (bound = g_socket_get_local_address(listening_, &error)) == nullptr) {
    g_clear_object(&listening_);
    g_object_unref(service_);
    g_clear_object(&certificate_);
    throw glibError("cannot listen on " + options.address, error);
  }
  origin_ = originOf(bound, certificate_ != nullptr ? "https" : "http");
  g_object_unref(bound);

  server_ = soup_server_new("server-header", "kivo_server", nullptr);
  try {
    GSocket* keepAlive = unreachableListener();
    bool listened = soup_server_listen_socket(server_, keepAlive,
                                              static_cast<SoupServerListenOptions>(0), &error);
    g_object_unref(keepAlive);
    if (!listened) {
      throw glibError("cannot listen", error);
    }
  } catch (...) {
    g_object_unref(server_);
    g_object_unref(service_);
    g_clear_object(&listening_);
    g_clear_object(&certificate_);
    throw;
  }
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
  soup_server_add_early_handler(server_, kHealthPath, &HttpServer::onEarly, this, nullptr);
  soup_server_add_handler(server_, kHealthPath, &HttpServer::onHealth, this, nullptr);
  g_signal_connect(server_, "request-started", G_CALLBACK(&HttpServer::onStarted), nullptr);
  g_signal_connect(server_, "request-read", G_CALLBACK(&HttpServer::onRead), this);
  g_signal_connect(server_, "request-finished", G_CALLBACK(&HttpServer::onFinished), nullptr);
  g_signal_connect(server_, "request-aborted", G_CALLBACK(&HttpServer::onFinished), nullptr);
  g_signal_connect(service_, "incoming", G_CALLBACK(&HttpServer::onIncoming), this);
  g_socket_service_start(service_);
}

HttpServer::~HttpServer() {
  g_cancellable_cancel(going_.get());
  g_signal_handlers_disconnect_by_data(service_, this);
  g_socket_service_stop(service_);
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
  // Watched no longer, before the connections go with libsoup's disconnect.
  for (auto& [endpoint, connection] : connections_) {
    delete connection;
  }
  connections_.clear();
  soup_server_disconnect(server_);
  g_object_unref(server_);
  g_object_unref(service_);
  g_clear_object(&listening_);
  g_clear_object(&certificate_);
}

void HttpServer::stopAccepting() {
  stopped_ = true;
  accepting_ = false;
  g_socket_service_stop(service_);
  // Closing would reset the connections the kernel has queued but we have
  // not taken yet, requests a load balancer has already sent: taken first.
  g_socket_set_blocking(listening_, FALSE);
  while (GSocket* queued = g_socket_accept(listening_, nullptr, nullptr)) {
    GSocketConnection* connection = g_socket_connection_factory_create_connection(queued);
    g_object_unref(queued);
    accept(connection);
    g_object_unref(connection);
  }
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
}

gboolean HttpServer::onIncoming(GSocketService*, GSocketConnection* socket, GObject*,
                                gpointer self) {
  static_cast<HttpServer*>(self)->accept(socket);
  return TRUE;
}

void HttpServer::accept(GSocketConnection* socket) {
  GSocketAddress* remote = g_socket_connection_get_remote_address(socket, nullptr);
  if (remote == nullptr || !G_IS_INET_SOCKET_ADDRESS(remote)) {
    g_clear_object(&remote);
    g_io_stream_close(G_IO_STREAM(socket), nullptr, nullptr);
    return;
  }
  GInetAddress* address = g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(remote));
  bool fromProxy = options_.trustedProxies.contains(address);
  std::string peer = peerKey(address);
  std::string endpoint = endpointText(remote);
  g_object_unref(remote);
  if (fromProxy) {
    // Counted for its peer once the header has named the client.
    readProxyHeader(track(socket, "", endpoint));
    return;
  }
  if (!countPeer(peer)) {
    // Closed at once: its descriptor is free again before the next accept.
    g_io_stream_close(G_IO_STREAM(socket), nullptr, nullptr);
    return;
  }
  start(track(socket, std::move(peer), endpoint));
}

HttpServer::Connection* HttpServer::track(GSocketConnection* socket, std::string peer,
                                          const std::string& endpoint) {
  auto* connection = new Connection(*this, socket, std::move(peer), endpoint);
  connections_[endpoint] = connection;
  if (connections_.size() >= connectionsAtMost_ && accepting_) {
    // New connections wait in the kernel's queue until one of these ends.
    accepting_ = false;
    g_socket_service_stop(service_);
  }
  return connection;
}

bool HttpServer::countPeer(const std::string& peer) {
  auto& ofPeer = connectionsByPeer_[peer];
  if (ofPeer >= options_.connectionsPerPeer) {
    return false;
  }
  ++ofPeer;
  return true;
}

void HttpServer::start(Connection* connection) {
  if (certificate_ == nullptr) {
    serve(G_IO_STREAM(connection->socket()), connection);
    return;
  }
  connection->awaitFirstBytes();
}

void HttpServer::readProxyHeader(Connection* connection) {
  // The read holds the socket, and so the connection, until it calls back;
  // the connection's request deadline ends a header that does not come.
  GCancellable* going = going_.get();
  proxy_v2::readHeader(G_IO_STREAM(connection->socket()), going,
                       [this, connection, going](proxy_v2::Header header) {
                         if (!g_cancellable_is_cancelled(going)) {
                           proxied(connection, std::move(header));
                         }
                       });
}

void HttpServer::proxied(Connection* connection, proxy_v2::Header header) {
  auto refuse = [&](const std::string& why) {
    std::fprintf(stderr, "connection from proxy %s refused: %s\n", connection->endpoint().c_str(),
                 why.c_str());
    std::fflush(stderr);
    g_io_stream_close(G_IO_STREAM(connection->socket()), nullptr, nullptr);
  };
  if (auto* problem = std::get_if<std::string>(&header)) {
    refuse(*problem);
    return;
  }
  if (const auto& source = std::get<std::optional<proxy_v2::Source>>(header)) {
    GSocketAddress* client = source->socketAddress();
    std::string endpoint = endpointText(client);
    // Two open connections of one client end cannot be told apart.
    if (connections_.contains(endpoint)) {
      g_object_unref(client);
      refuse("client " + endpoint + " is already connected");
      return;
    }
    connections_.erase(connection->endpoint());
    connection->carried(client, endpoint);
    connections_[endpoint] = connection;
  }
  // A header that speaks for the proxy itself (its health checks) leaves the
  // proxy as the peer.
  GSocketAddress* remote = connection->remoteAddress();
  if (remote == nullptr) {
    // The proxy has gone meanwhile.
    g_io_stream_close(G_IO_STREAM(connection->socket()), nullptr, nullptr);
    return;
  }
  std::string peer = peerKey(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(remote)));
  g_object_unref(remote);
  if (!countPeer(peer)) {
    g_io_stream_close(G_IO_STREAM(connection->socket()), nullptr, nullptr);
    return;
  }
  connection->countedAs(std::move(peer));
  start(connection);
}

void HttpServer::queueHandshake(Connection* connection) {
  awaitingHandshake_.push_back(connection);
  handshakeNext();
}

void HttpServer::handshakeNext() {
  auto inFlight = [&](const std::string& peer) {
    auto it = handshakesByPeer_.find(peer);
    return it != handshakesByPeer_.end() ? it->second : 0;
  };
  while (handshakes_ < options_.handshakesAtOnce) {
    // The first in line of the peers with the fewest handshakes in flight, so
    // that a peer whose handshakes stall does not hold up the others'.
    auto next = awaitingHandshake_.end();
    std::size_t fewest = options_.handshakesPerPeer;
    for (auto it = awaitingHandshake_.begin(); it != awaitingHandshake_.end() && fewest > 0; ++it) {
      if (auto count = inFlight((*it)->peer()); count < fewest) {
        next = it;
        fewest = count;
      }
    }
    if (next == awaitingHandshake_.end()) {
      return;
    }
    Connection* connection = *next;
    awaitingHandshake_.erase(next);
    ++handshakesByPeer_[connection->peer()];
    ++handshakes_;
    handshake(connection);
  }
}

struct HttpServer::Handshake {
  HttpServer* server;
  Connection* connection;
};

void HttpServer::handshake(Connection* connection) {
  // No certificate database: the server asks for no client certificates, and
  // the default one would load the system's whole trust store into every
  // connection.
  GError* error = nullptr;
  auto* tls = static_cast<GIOStream*>(
      g_initable_new(g_tls_backend_get_server_connection_type(g_tls_backend_get_default()), nullptr,
                     &error, "base-io-stream", connection->socket(), "certificate", certificate_,
                     "database", nullptr, nullptr));
  if (tls == nullptr) {
    g_warning("cannot start TLS: %s", error->message);
    g_error_free(error);
    handshakeEnded(connection);
    connection->letGo();
    return;
  }
  connection->handshakeStarted(options_.handshakeTimeoutMs);
  connection->letGo();
  g_tls_connection_handshake_async(
      G_TLS_CONNECTION(tls), G_PRIORITY_DEFAULT, nullptr,
      [](GObject* tls, GAsyncResult* result, gpointer data) {
        auto* handshake = static_cast<Handshake*>(data);
        // The TLS connection holds the socket, and so the connection, until
        // it goes.
        handshake->server->handshakeEnded(handshake->connection);
        if (g_tls_connection_handshake_finish(G_TLS_CONNECTION(tls), result, nullptr)) {
          handshake->server->serve(G_IO_STREAM(tls), handshake->connection);
        } else {
          g_io_stream_close(G_IO_STREAM(tls), nullptr, nullptr);
        }
        g_object_unref(tls);
        delete handshake;
      },
      new Handshake{this, connection});
}

void HttpServer::handshakeEnded(Connection* connection) {
  connection->handshakeEnded();
  if (auto it = handshakesByPeer_.find(connection->peer()); it != handshakesByPeer_.end()) {
    if (--it->second == 0) {
      handshakesByPeer_.erase(it);
    }
  }
  --handshakes_;
  handshakeNext();
}

void HttpServer::serve(GIOStream* stream, Connection* connection) {
  GSocketAddress* local = g_socket_connection_get_local_address(connection->socket(), nullptr);
  // Behind a proxy, libsoup and so the sign-in gate and the request log see
  // the client's address.
  GSocketAddress* remote = connection->remoteAddress();
  GError* error = nullptr;
  if (local == nullptr || remote == nullptr ||
      !soup_server_accept_iostream(server_, stream, local, remote, &error)) {
    g_io_stream_close(stream, nullptr, nullptr);
    g_clear_error(&error);
  }
  g_clear_object(&local);
  g_clear_object(&remote);
}

void HttpServer::forget(Connection* connection) {
  std::erase(awaitingHandshake_, connection);
  if (auto it = connections_.find(connection->endpoint());
      it != connections_.end() && it->second == connection) {
    connections_.erase(it);
  }
  if (auto it = connectionsByPeer_.find(connection->peer()); it != connectionsByPeer_.end()) {
    if (--it->second == 0) {
      connectionsByPeer_.erase(it);
    }
  }
  delete connection;
  if (!accepting_ && !stopped_ && connections_.size() < connectionsAtMost_) {
    accepting_ = true;
    g_socket_service_start(service_);
  }
}

HttpServer::Connection* HttpServer::connectionOf(SoupServerMessage* msg) {
  auto it = connections_.find(endpointText(soup_server_message_get_remote_address(msg)));
  return it != connections_.end() ? it->second : nullptr;
}

void HttpServer::onStarted(SoupServer*, SoupServerMessage* msg, gpointer) {
  auto* started = g_new(gint64, 1);
  *started = g_get_monotonic_time();
  g_object_set_qdata_full(G_OBJECT(msg), startQuark(), started, g_free);
  // One request per connection, whoever answers it: libsoup 3.2 never closes
  // a connection kept open for a next request once its client has gone (the
  // socket would stay in CLOSE_WAIT, its descriptor held for good), and it
  // answers some requests itself (a path it will not map, "OPTIONS *")
  // without calling our handlers. A connection ends properly only when
  // libsoup itself closes it after the reply.
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection",
                               "close");
}

void HttpServer::onRead(SoupServer*, SoupServerMessage* msg, gpointer self) {
  auto& server = *static_cast<HttpServer*>(self);
  if (auto* connection = server.connectionOf(msg)) {
    connection->requestRead();
    g_signal_connect(msg, "wrote-body-data", G_CALLBACK(&HttpServer::onWrote), self);
  }
}

void HttpServer::onWrote(SoupServerMessage* msg, guint size, gpointer self) {
  if (auto* connection = static_cast<HttpServer*>(self)->connectionOf(msg)) {
    connection->wrote(size);
  }
}

void HttpServer::onFinished(SoupServer*, SoupServerMessage* msg, gpointer) {
  logRequest(msg);
}

void HttpServer::onEarly(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                         gpointer self) {
  // The body is collected by onChunk instead of libsoup, which would keep
  // all of it in memory whatever its size.
  auto* body = new BoundedBody(static_cast<HttpServer*>(self)->memory_);
  body->limit = bodyLimit(msg);
  soup_message_body_set_accumulate(soup_server_message_get_request_body(msg), FALSE);
  g_object_set_qdata_full(G_OBJECT(msg), bodyQuark(), body,
                          [](gpointer body) { delete static_cast<BoundedBody*>(body); });
  g_signal_connect(msg, "got-chunk", G_CALLBACK(onChunk), nullptr);
  auto* headers = soup_server_message_get_request_headers(msg);
  auto encoding = soup_message_headers_get_encoding(headers);
  bool sized = encoding == SOUP_ENCODING_CONTENT_LENGTH;
  auto declared = sized ? soup_message_headers_get_content_length(headers) : 0;
  bool tooLarge = sized ? declared > static_cast<goffset>(body->limit)
                        : encoding != SOUP_ENCODING_NONE && body->limit == 0;
  bool bodyComing = sized ? declared > 0 : encoding != SOUP_ENCODING_NONE;
  if (tooLarge) {
    refuseBody(msg, *body, refusalFor(*body));
  } else if (bodyComing && lacksCredentials(msg)) {
    refuseBody(msg, *body, textReply(401, kNotSignedIn));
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
  auto answer = std::make_shared<Answer>(server, msg);
  if (DirectoryApi::isSignIn(request)) {
    server.api_.startSignIn(request, [&server, answer](auto started) {
      if (auto* check = std::get_if<DirectoryApi::PasswordCheck>(&started)) {
        server.signIn(answer, std::move(*check));
      } else {
        answer->send(std::get<ApiReply>(started));
      }
    });
  } else {
    server.api_.handle(request, [answer](const SharedReply& reply) { answer->send(reply); });
  }
  answer->waitUnlessAnswered();
}

namespace {

std::string peerOf(SoupServerMessage* msg) {
  GSocketAddress* remote = soup_server_message_get_remote_address(msg);
  if (remote == nullptr || !G_IS_INET_SOCKET_ADDRESS(remote)) {
    return "";
  }
  return peerKey(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(remote)));
}

SignInGate::Milliseconds monotonicMs() {
  return g_get_monotonic_time() / 1000;
}

ApiReply refusedSignIn(const SignInGate::Admission& admission) {
  auto seconds = (admission.retryAfter + 999) / 1000;
  auto reply =
      admission.verdict == SignInGate::Verdict::kBusy
          ? textReply(503,
                      "The server is busy with other sign-ins. Please try again in a "
                      "moment.")
          : textReply(429, "Too many failed sign-ins. Please try again in " +
                               std::to_string(seconds) + (seconds == 1 ? " second." : " seconds."));
  reply.retryAfter = static_cast<unsigned>(seconds);
  return reply;
}

}  // namespace

struct HttpServer::SignInJob {
  DirectoryApi* api;
  SignInGate* gate;
  std::shared_ptr<Answer> answer;
  DirectoryApi::PasswordCheck check;
  std::string peer;
  bool matched = false;
};

void HttpServer::signIn(const std::shared_ptr<Answer>& answer, DirectoryApi::PasswordCheck check) {
  std::string peer = peerOf(answer->message());
  // Behind a load balancer the name's failures on every server count.
  auto shared = check.nameFailures
                    ? signIns_.nameWait(check.nameFailures->count, check.nameFailures->msAgo)
                    : 0;
  auto admission = signIns_.admit(peer, check.username, monotonicMs(), shared);
  if (admission.verdict == SignInGate::Verdict::kAdmitted) {
    startSignIn(answer, std::move(check), std::move(peer));
    return;
  }
  answer->send(refusedSignIn(admission));
}

void HttpServer::startSignIn(const std::shared_ptr<Answer>& answer,
                             DirectoryApi::PasswordCheck check, std::string peer) {
  auto* job = new SignInJob{&api_, &signIns_, answer, std::move(check), std::move(peer)};
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) {
        auto* job = static_cast<SignInJob*>(data);
        job->api->finishSignIn(job->check, job->matched,
                               [answer = job->answer, gate = job->gate, peer = job->peer,
                                username = job->check.username](const ApiReply& reply) {
                                 // Only a refused password counts against the name, not a
                                 // storage failure.
                                 gate->finished(peer, username, reply.status != 401, monotonicMs());
                                 answer->send(reply);
                               });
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
  std::string below = std::string(path).substr(std::string_view(kFontPrefix).size());
  server.reply(msg, std::make_shared<const ApiReply>(server.fonts_.handle(below, uriQuery(msg))));
}

void HttpServer::onHealth(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                          gpointer self) {
  auto& server = *static_cast<HttpServer*>(self);
  if (bodyRefused(msg)) {
    return;
  }
  if (std::string_view(path) != kHealthPath) {
    sendReply(msg, textReply(404, "Not found"));
    return;
  }
  auto method = std::string_view(soup_server_message_get_method(msg));
  if (method != "GET" && method != "HEAD") {
    sendReply(msg, textReply(405, "Method not allowed"));
    return;
  }
  auto answer = std::make_shared<Answer>(server, msg);
  server.api_.checkHealth([answer](const ApiReply& reply) { answer->send(reply); });
  answer->waitUnlessAnswered();
}

void HttpServer::onOther(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
  if (!bodyRefused(msg)) {
    sendReply(msg, textReply(404, "Not found"));
  }
}

}  // namespace kivo::server
