#include "server/http_server.h"

#include <cstdio>
#include <stdexcept>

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

// The request body, collected by us so that its size stays bounded even for
// a chunked upload that never ends.
struct BoundedBody {
  std::string bytes;
  bool tooLarge = false;
};

void onChunk(SoupServerMessage* msg, GBytes* chunk, gpointer) {
  auto* body = static_cast<BoundedBody*>(g_object_get_qdata(G_OBJECT(msg), bodyQuark()));
  gsize size = 0;
  auto* data = static_cast<const char*>(g_bytes_get_data(chunk, &size));
  if (body->tooLarge || body->bytes.size() + size > kMaxBodyBytes) {
    body->tooLarge = true;
    body->bytes.clear();
    return;
  }
  body->bytes.append(data, size);
}

ApiReply tooLargeReply() {
  return textReply(400, "Body too large");
}

std::runtime_error glibError(const std::string& what, GError* error) {
  std::string text = what + ": " + (error != nullptr ? error->message : "unknown error");
  g_clear_error(&error);
  return std::runtime_error(text);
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
  soup_server_add_early_handler(server_, kApiPrefix, &HttpServer::onEarly, this, nullptr);
  soup_server_add_handler(server_, kApiPrefix, &HttpServer::onApi, this, nullptr);
  if (options.fontService) {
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
  GSList* uris = soup_server_get_uris(server_);
  auto* uri = static_cast<GUri*>(uris->data);
  gchar* text = g_uri_join(G_URI_FLAGS_NONE, https ? "https" : "http", nullptr, g_uri_get_host(uri),
                           g_uri_get_port(uri), "", nullptr, nullptr);
  origin_ = text;
  g_free(text);
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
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

void HttpServer::onEarly(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
  // The body is collected by onChunk instead of libsoup, which would keep
  // all of it in memory whatever its size.
  auto* body = new BoundedBody;
  soup_message_body_set_accumulate(soup_server_message_get_request_body(msg), FALSE);
  g_object_set_qdata_full(G_OBJECT(msg), bodyQuark(), body,
                          [](gpointer body) { delete static_cast<BoundedBody*>(body); });
  g_signal_connect(msg, "got-chunk", G_CALLBACK(onChunk), nullptr);
  auto* headers = soup_server_message_get_request_headers(msg);
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
      soup_message_headers_get_content_length(headers) > static_cast<goffset>(kMaxBodyBytes)) {
    // Answered now; the body is still read (and dropped) to keep the
    // connection in step, unless the client waits for "100 Continue".
    body->tooLarge = true;
    sendReply(msg, tooLargeReply());
  }
}

void HttpServer::onApi(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                       gpointer self) {
  auto& server = *static_cast<HttpServer*>(self);
  auto* body = static_cast<BoundedBody*>(g_object_get_qdata(G_OBJECT(msg), bodyQuark()));
  if (body != nullptr && body->tooLarge) {
    sendReply(msg, tooLargeReply());
    return;
  }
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
      server.startSignIn(msg, std::move(*check));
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
  SoupServerMessage* msg;
  DirectoryApi::PasswordCheck check;
  bool matched = false;
};

}  // namespace

void HttpServer::startSignIn(SoupServerMessage* msg, DirectoryApi::PasswordCheck check) {
  auto* job = new SignInJob{&api_, SOUP_SERVER_MESSAGE(g_object_ref(msg)), std::move(check)};
  soup_server_message_pause(msg);
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) {
        auto* job = static_cast<SignInJob*>(data);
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

}  // namespace kivo::server
