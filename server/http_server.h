#pragma once

#include <libsoup/soup.h>

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "server/directory_api.h"
#include "server/font_service.h"
#include "server/in_flight_memory.h"
#include "server/proxy_protocol.h"
#include "server/sign_in_gate.h"
#include "server/trusted_proxies.h"

namespace kivo::server {

inline constexpr const char* kApiPrefix = "/kivo-api";
inline constexpr const char* kFontPrefix = "/fonts";
// For the load balancer: 200 while the store answers, 503 otherwise.
inline constexpr const char* kHealthPath = "/health";

struct ListenOptions {
  std::string address = "127.0.0.1:8484";  // HOST:PORT; port 0 picks a free one
  std::string certificateFile;             // both set: HTTPS
  std::string keyFile;
  bool fontService = false;
  // A connection is closed when its request has not fully arrived this long
  // after it opened. It serves one request, so it never idles between two.
  guint requestTimeoutMs = 15'000;
  // Its reply must then move on by a few kilobytes in each window this long,
  // or the connection is closed too.
  guint replyWindowMs = 15'000;
  // Open connections one peer (see peerKey) may hold; a school behind one
  // address has many desktops, each with a few.
  std::size_t connectionsPerPeer = 64;
  // TLS handshakes in flight, each holding a worker thread: at most this
  // many at once, this many of one peer, each for at most this long.
  std::size_t handshakesAtOnce = 8;
  std::size_t handshakesPerPeer = 2;
  guint handshakeTimeoutMs = 5000;
  // The memory request bodies and replies in flight may hold together
  // (a cached reply counts once, however many connections send it).
  std::size_t inFlightBytes = std::size_t{256} * 1024 * 1024;
  // Connections from these addresses start with a PROXY protocol header, and
  // the client it names counts as the peer: for the per-peer caps, the
  // sign-in slowing and the request log.
  TrustedProxies trustedProxies;
};

// The HTTP side: accepts connections (TLS on our side when a certificate is
// given) and hands each to libsoup for one request, bounds how long that
// request may take to arrive and how many connections a peer may hold; bounds request bodies
// (refusing any on requests that take none), hands requests to the directory protocol (and the font
// service), admits password checks through a SignInGate and runs them on a worker thread, and logs
// one line per request without bodies, queries or headers. Lives on the thread of the default main
// context.
class HttpServer {
 public:
  // Throws std::runtime_error when it cannot listen.
  HttpServer(DirectoryApi& api, const ListenOptions& options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // "http://127.0.0.1:PORT" (or https), with the port actually bound.
  const std::string& origin() const { return origin_; }

  // Stops accepting connections and closes the listening socket, so that a
  // load balancer sends new ones elsewhere; the open ones are served to
  // their end.
  void stopAccepting();
  // True when no connection is open.
  bool idle() const { return connections_.empty(); }

 private:
  class Connection;
  class Answer;
  struct SignInJob;
  struct Handshake;

  static gboolean onIncoming(GSocketService*, GSocketConnection* socket, GObject*, gpointer self);
  void accept(GSocketConnection* socket);
  Connection* track(GSocketConnection* socket, std::string peer, const std::string& endpoint);
  // Counts one more connection of `peer`; false when it holds all it may.
  bool countPeer(const std::string& peer);
  void start(Connection* connection);
  void readProxyHeader(Connection* connection);
  void proxied(Connection* connection, proxy_v2::Header header);
  void queueHandshake(Connection* connection);
  void handshakeNext();
  void handshake(Connection* connection);
  void handshakeEnded(Connection* connection);
  void serve(GIOStream* stream, Connection* connection);
  void forget(Connection* connection);
  Connection* connectionOf(SoupServerMessage* msg);
  static void onRead(SoupServer*, SoupServerMessage* msg, gpointer self);
  static void onWrote(SoupServerMessage* msg, guint size, gpointer self);
  static void onEarly(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self);
  static void onApi(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                    gpointer self);
  static void onFonts(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                      gpointer self);
  static void onHealth(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                       gpointer self);
  static void onOther(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer);
  static void onStarted(SoupServer*, SoupServerMessage* msg, gpointer);
  static void onFinished(SoupServer*, SoupServerMessage* msg, gpointer);
  // Answers with `reply`, shared instead of copied, unless the replies and
  // bodies in flight already hold all the memory they may.
  void reply(SoupServerMessage* msg, const SharedReply& reply);
  void signIn(const std::shared_ptr<Answer>& answer, DirectoryApi::PasswordCheck check);
  void startSignIn(const std::shared_ptr<Answer>& answer, DirectoryApi::PasswordCheck check,
                   std::string peer);

  DirectoryApi& api_;
  SignInGate signIns_{SignInGate::Limits{}};
  FontService fonts_;
  std::shared_ptr<InFlightMemory> memory_;
  SoupServer* server_ = nullptr;
  GSocketService* service_ = nullptr;
  GSocket* listening_ = nullptr;  // the service's one listening socket
  GTlsCertificate* certificate_ = nullptr;
  ListenOptions options_;
  std::size_t connectionsAtMost_ = 0;
  bool accepting_ = true;
  bool stopped_ = false;  // accepts no more, for good
  // Cancelled when the server goes, so that PROXY headers read no further; owned
  // here, so that a constructor that cannot listen lets go of it too.
  std::unique_ptr<GCancellable, void (*)(gpointer)> going_{g_cancellable_new(), g_object_unref};
  // Open connections by the peer's "address:port", which tells apart the
  // connections of one listening address.
  std::map<std::string, Connection*> connections_;
  std::map<std::string, std::size_t> connectionsByPeer_;
  // TLS connections whose client has sent something, in their order.
  std::deque<Connection*> awaitingHandshake_;
  std::size_t handshakes_ = 0;
  std::map<std::string, std::size_t> handshakesByPeer_;
  std::string origin_;
};

void sendReply(SoupServerMessage* msg, const ApiReply& reply);

}  // namespace kivo::server
