/*
 * Runs a scripted HTTP server inside the test process on top of libsoup. handle() turns each
 * incoming message into a RecordedRequest, lets replyTo() choose the reply, and then answers at
 * once through respond(), parks the message in held_, or hands it to sendLater(). A parked or
 * delayed message is paused and carries a reference of its own until it is answered or dropped.
 * Handler, timers and tests take turns on one main loop, so the shared members need no lock.
 */
#include "tests/api/test_server.h"

#include <algorithm>
#include <stdexcept>

namespace kivo::test {

namespace {

constexpr std::size_t kChunkBytes = std::size_t{1024} * 1024;

// Belongs to its timeout source: sendLater() creates it and the source's destroy callback frees
// it, whether the timer fired or was removed. The server pointer is not owned, which is why the
// destructor removes the timers first.
struct LateReply {
  TestServer* server;
  SoupServerMessage* message;
  ScriptedReply reply;
  guint timer = 0;
};

// Takes the connection away from libsoup, so that bytes can be sent that libsoup would not produce
// itself and the stream can be closed at any point. The stolen stream is owned here and released
// at the end. Write errors are ignored, since the client may already be gone.
void writeAndHangUp(SoupServerMessage* message, const std::string& bytes) {
  GIOStream* stream = soup_server_message_steal_connection(message);
  if (stream == nullptr)
    return;
  if (!bytes.empty())
    g_output_stream_write_all(g_io_stream_get_output_stream(stream), bytes.data(), bytes.size(),
                              nullptr, nullptr, nullptr);
  g_io_stream_close(stream, nullptr, nullptr);
  g_object_unref(stream);
}

}  // namespace

TestServer::TestServer() : server_(soup_server_new(nullptr, nullptr)) {
  // The null path makes this the handler for every path. It is given the object's address, so a
  // TestServer must stay where it was built.
  soup_server_add_handler(server_, nullptr, &TestServer::handle, this, nullptr);
  // Listening on an address of our own and reading the port from the socket: libsoup
  // 3.2's soup_server_listen_local and soup_server_get_uris keep the address they
  // read in the listener and never free it.
  GSocketAddress* loopback = g_inet_socket_address_new_from_string("127.0.0.1", 0);
  GError* error = nullptr;
  bool listening = soup_server_listen(server_, loopback, SoupServerListenOptions{}, &error);
  g_object_unref(loopback);
  if (!listening) {
    // The message is copied before the error that owns it is freed. The server has to be released
    // here because a constructor that throws never gets its destructor run.
    std::string text = error->message;
    g_error_free(error);
    g_object_unref(server_);
    throw std::runtime_error("test server cannot listen: " + text);
  }
  // Only the list itself is ours to free; the sockets in it remain the server's.
  GSList* sockets = soup_server_get_listeners(server_);
  GSocketAddress* bound = g_socket_get_local_address(static_cast<GSocket*>(sockets->data), nullptr);
  g_slist_free(sockets);
  port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
}

TestServer::~TestServer() {
  // Removing a source also runs its destroy callback, which frees the LateReply and its message
  // reference. These replies are never sent.
  for (guint timer : timers_)
    g_source_remove(timer);
  releaseHeld();
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

std::string TestServer::origin() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::string TestServer::apiAddress() const {
  return origin() + "/kivo-api";
}

void TestServer::answer(const std::string& path, ScriptedReply reply) {
  // Wraps the fixed reply in a responder that returns a copy for each request, so both overloads
  // share one table. A second call for the same path replaces the first.
  answers_[path] = [reply = std::move(reply)](const RecordedRequest&) { return reply; };
}

void TestServer::answer(const std::string& path, Responder responder) {
  answers_[path] = std::move(responder);
}

void TestServer::releaseHeld() {
  // Taken out first: a reply sent may make the client ask again at once.
  auto held = std::move(held_);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly.
  held_.clear();
  for (auto& [message, reply] : held) {
    // respond() has no branch for held and would send the reply chunked. The reply's delay plays
    // no part either, as handle() looks at held first.
    reply.delivery = ScriptedReply::Delivery::whole;
    respond(message, reply);
    soup_server_message_unpause(message);
    g_object_unref(message);
  }
}

bool TestServer::releaseOnceHeld() {
  if (!runUntil([this] { return !held_.empty(); }))
    return false;
  releaseHeld();
  return true;
}

// Compares the whole path; a trailing "/" does not include the paths below it, as it does in
// answer().
int TestServer::hits(const std::string& path) const {
  return static_cast<int>(std::count_if(requests_.begin(), requests_.end(),
                                        [&](const RecordedRequest& r) { return r.path == path; }));
}

ScriptedReply TestServer::replyTo(const RecordedRequest& request) const {
  const Responder* best = nullptr;
  std::size_t bestLength = 0;
  for (const auto& [path, responder] : answers_) {
    // With answers for "/a/" and "/a/b", a request for "/a/b" matches both and the second wins by
    // 4 characters to 3. A request for "/a" matches neither.
    const bool matches =
        request.path == path || (path.ends_with('/') && request.path.starts_with(path));
    if (matches && (best == nullptr || path.size() > bestLength)) {
      best = &responder;
      bestLength = path.size();
    }
  }
  return best != nullptr ? (*best)(request) : reply_;
}

void TestServer::handle(SoupServer*, SoupServerMessage* message, const char*, GHashTable* query,
                        gpointer data) {
  auto* self = static_cast<TestServer*>(data);
  RecordedRequest recorded;
  recorded.method = soup_server_message_get_method(message);
  GUri* uri = soup_server_message_get_uri(message);
  recorded.path = g_uri_get_path(uri);
  recorded.target = recorded.path;
  if (const char* text = g_uri_get_query(uri))
    recorded.target += std::string("?") + text;
  if (query != nullptr) {
    GHashTableIter fields;
    gpointer name = nullptr;
    gpointer value = nullptr;
    g_hash_table_iter_init(&fields, query);
    while (g_hash_table_iter_next(&fields, &name, &value))
      recorded.query[static_cast<const char*>(name)] = static_cast<const char*>(value);
  }
  soup_message_headers_foreach(
      soup_server_message_get_request_headers(message),
      [](const char* name, const char* value, gpointer headers) {
        // Header names ignore case in HTTP, so they are stored in one spelling for lookup. Of a
        // header sent twice the last value stays.
        std::string key = name;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return g_ascii_tolower(static_cast<gchar>(c)); });
        (*static_cast<std::map<std::string, std::string>*>(headers))[key] = value;
      },
      &recorded.headers);
  GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(message));
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
  // An empty body may come as a null pointer, which assign() must not be given even with size 0.
  recorded.body.assign(bytes == nullptr ? "" : bytes, size);
  g_bytes_unref(body);
  // Has to come before the request is moved into the record, which would leave it empty for the
  // responder.
  ScriptedReply reply = self->replyTo(recorded);
  if (self->recording_)
    self->requests_.push_back(std::move(recorded));

  if (reply.delivery == ScriptedReply::Delivery::held) {
    // Without the pause libsoup would send the response as soon as the handler returns. The extra
    // reference keeps the message alive until releaseHeld() drops it.
    soup_server_message_pause(message);
    self->held_.emplace_back(SOUP_SERVER_MESSAGE(g_object_ref(message)), std::move(reply));
    return;
  }
  if (reply.delay.count() == 0) {
    respond(message, reply);
    return;
  }
  self->sendLater(message, std::move(reply));
}

void TestServer::sendLater(SoupServerMessage* message, ScriptedReply reply) {
  soup_server_message_pause(message);
  const auto delay = static_cast<guint>(reply.delay.count());
  auto* late = new LateReply{this, SOUP_SERVER_MESSAGE(g_object_ref(message)), std::move(reply)};
  late->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, delay,
      [](gpointer data) -> gboolean {
        auto* late = static_cast<LateReply*>(data);
        auto& timers = late->server->timers_;
        // The source ends with this call, so its id must leave the list or the destructor would
        // remove a source that no longer exists.
        timers.erase(std::remove(timers.begin(), timers.end(), late->timer), timers.end());
        ++late->server->lateRepliesSent_;
        // The two closing deliveries steal the connection in respond(), which leaves libsoup
        // nothing to resume.
        bool keepsConnection = late->reply.delivery == ScriptedReply::Delivery::whole ||
                               late->reply.delivery == ScriptedReply::Delivery::chunked;
        respond(late->message, late->reply);
        if (keepsConnection)
          soup_server_message_unpause(late->message);
        return G_SOURCE_REMOVE;
      },
      late,
      [](gpointer data) {
        auto* late = static_cast<LateReply*>(data);
        g_object_unref(late->message);
        delete late;
      });
  timers_.push_back(late->timer);
}

void TestServer::respond(SoupServerMessage* message, const ScriptedReply& reply) {
  using Delivery = ScriptedReply::Delivery;
  if (reply.delivery == Delivery::closeAtOnce) {
    writeAndHangUp(message, "");
    return;
  }
  if (reply.delivery == Delivery::closeMidBody) {
    // The head is written by hand because the announced length must not fit what follows: a body
    // of 10 bytes announces 10 and sends 5. An empty body would announce 0 and count as complete.
    // The reply's further headers are not sent in this mode.
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Whatever\r\n";
    if (reply.contentType)
      head += "Content-Type: " + *reply.contentType + "\r\n";
    head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n";
    writeAndHangUp(message, head + reply.body.substr(0, reply.body.size() / 2));
    return;
  }
  soup_server_message_set_status(message, reply.status, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  if (reply.contentType)
    soup_message_headers_replace(headers, "Content-Type", reply.contentType->c_str());
  for (const auto& [name, value] : reply.headers)
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  SoupMessageBody* body = soup_server_message_get_response_body(message);
  if (reply.delivery == Delivery::whole) {
    // libsoup writes the body after this function has returned, when the caller's reply may be
    // gone, so it needs its own copy.
    soup_message_body_append(body, SOUP_MEMORY_COPY, reply.body.data(), reply.body.size());
    return;
  }
  soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
  // A body of 2.5 MiB goes out as chunks of 1, 1 and 0.5 MiB; an empty one adds none, and only the
  // end is marked.
  for (std::size_t at = 0; at < reply.body.size(); at += kChunkBytes) {
    std::size_t size = std::min(kChunkBytes, reply.body.size() - at);
    soup_message_body_append(body, SOUP_MEMORY_COPY, reply.body.data() + at, size);
  }
  soup_message_body_complete(body);
}

std::string DeadAddress::apiAddress() const {
  return "http://127.0.0.1:" + std::to_string(port_.number()) + "/kivo-api";
}

}  // namespace kivo::test
