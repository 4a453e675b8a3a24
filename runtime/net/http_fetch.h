#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

typedef struct _GCancellable GCancellable;
typedef struct _GMainContext GMainContext;
typedef struct _SoupSession SoupSession;

namespace kivo::net {

// One HTTP(S) exchange: the request, its limits and where it runs.
struct FetchRequest {
  enum class Method { get, post };
  Method method = Method::get;
  // Only http and https addresses with a host are fetched.
  std::string uri{};
  std::optional<std::string> authorization{};
  // The body and its content type; a request with a body is not redirected, so
  // that a redirected POST is never resent elsewhere as a GET.
  std::optional<std::string> body{};
  std::string bodyType{};
  // Bodies beyond this are refused without being held in memory first.
  std::size_t maxBodyBytes = std::size_t{64} << 20;
  // False: a redirect is not followed but handed back as the reply (a 3xx status).
  bool followRedirects = true;
  // The whole exchange (sending and receiving the full reply) must end within
  // this; then the exchange is cancelled and reported as timed out.
  std::optional<std::chrono::milliseconds> deadline{};
  // Cancelling it ends the exchange with FetchCancelled. May be null.
  GCancellable* cancellable = nullptr;
  // The session to use (shared connections, its own I/O timeout); null gives
  // the exchange a session of its own, closed when it ends.
  SoupSession* session = nullptr;
};

struct FetchReply {
  unsigned status = 0;
  std::optional<std::string> charset;
  // The body in the pieces it was read in: growing one buffer on the main loop
  // would copy a large reply over and over there. takeBody() joins them.
  std::vector<std::string> chunks;

  // The body joined; the pieces are let go of as they are copied, so that a
  // large body is not held twice.
  [[nodiscard]] std::string takeBody();
};
struct FetchTimedOut {};
struct FetchCancelled {};
// The connection could not be made or broke: refused, unreachable, name not
// resolved, reset or closed while sending or receiving.
struct FetchSocketFailure {
  std::string detail;
};
// Anything else: a secure-connection failure, a malformed reply, a body over
// the limit, an address that is not an http(s) address.
struct FetchFailure {
  std::string detail;
};
using FetchOutcome =
    std::variant<FetchReply, FetchTimedOut, FetchCancelled, FetchSocketFailure, FetchFailure>;

// Whether `address` is an http or https address with a host: the only kind
// fetch() fetches.
bool isWebAddress(const std::string& address);

// Runs the exchange on the caller's thread-default main context. `done` is
// called exactly once, never before fetch() returns; once the request's
// cancellable is cancelled, with FetchCancelled whatever else had happened.
void fetch(const FetchRequest& request, std::function<void(FetchOutcome)> done);
// While a runtime::AfterFirstFrame queue holds (the program's first frame is
// still to come), the exchanges that fetch() is asked for on the queue's
// thread's default main context wait, unsent: sending them loads the HTTP
// library (libsoup and a dozen libraries it brings) into the process. The
// queue's opening sends them in the order they were asked for; a request held
// when its cancellable is cancelled ends with FetchCancelled once sent.

// A session of its own (a new reference) for exchanges that share connections;
// a negative value leaves libsoup's default. Null when the HTTP library cannot
// be loaded.
SoupSession* newSession(int maxConnectionsPerHost = -1, int timeoutSeconds = -1);

// fetch() for a worker thread that may wait: each exchange runs on a main
// context of the fetcher's own and returns its outcome. The exchanges share one
// session (request.session is replaced), so a connection is kept for the next.
// One thread only.
class BlockingFetcher {
 public:
  BlockingFetcher();
  ~BlockingFetcher();
  BlockingFetcher(const BlockingFetcher&) = delete;
  BlockingFetcher& operator=(const BlockingFetcher&) = delete;

  FetchOutcome fetch(FetchRequest request);

 private:
  GMainContext* context_;
  SoupSession* session_;
};

}  // namespace kivo::net
