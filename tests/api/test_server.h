#pragma once

#include <libsoup/soup.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/main_loop.h"
#include "tests/support/reserved_port.h"

namespace kivo::test {

// What the loopback server answers to a request.
struct ScriptedReply {
  enum class Delivery {
    whole,
    chunked,       // no Content-Length; the body in chunks of 1 MiB
    closeMidBody,  // announces the body's length, sends half of it and hangs up
    closeAtOnce,   // hangs up without answering
    held,          // kept back until the test calls releaseHeld(), then sent whole
  };
  unsigned status = 200;
  std::string body{};
  // Without a value the reply carries no Content-Type at all.
  std::optional<std::string> contentType = "application/json; charset=utf-8";
  std::chrono::milliseconds delay{0};
  Delivery delivery = Delivery::whole;
  // Further headers, e.g. a redirect's Location.
  std::map<std::string, std::string> headers{};
};

struct RecordedRequest {
  std::string method;
  // Path and query exactly as sent, e.g. "/kivo-api/businessdata/overview/types?filters=food".
  std::string target;
  // The path alone, and the query's fields decoded.
  std::string path;
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// An HTTP server on 127.0.0.1 at a port of the system's choosing, driven by the
// thread's default main context: it only answers while a test runs that loop.
// It answers per path as scripted, and records every request.
class TestServer {
 public:
  using Responder = std::function<ScriptedReply(const RecordedRequest&)>;

  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // "http://127.0.0.1:{port}".
  [[nodiscard]] std::string origin() const;
  // The base address the client is given: origin() + "/kivo-api".
  [[nodiscard]] std::string apiAddress() const;

  // The reply to requests that no path given to answer() matches; at first 200
  // with an empty body.
  void setReply(ScriptedReply reply) { reply_ = std::move(reply); }
  // Answers requests for `path`, and for every path below it when it ends in
  // "/"; of several matching paths the longest answers.
  void answer(const std::string& path, ScriptedReply reply);
  void answer(const std::string& path, Responder responder);
  // Sends the replies kept back (Delivery::held).
  void releaseHeld();
  // Runs the main loop until a request's reply is kept back, then sends every
  // reply kept; false when none was kept in time.
  [[nodiscard]] bool releaseOnceHeld();
  // Whether requests are kept for requests() and hits() (at first they are); a
  // benchmark of many rounds turns this off, so that the record's growth does not
  // show in the memory it measures.
  void setRecording(bool recording) { recording_ = recording; }

  [[nodiscard]] const std::vector<RecordedRequest>& requests() const { return requests_; }
  // How many requests asked for `path` (query aside).
  [[nodiscard]] int hits(const std::string& path) const;
  // Delayed replies that have been sent.
  [[nodiscard]] int lateRepliesSent() const { return lateRepliesSent_; }

 private:
  static void handle(SoupServer*, SoupServerMessage* message, const char*, GHashTable* query,
                     gpointer self);
  static void respond(SoupServerMessage* message, const ScriptedReply& reply);
  [[nodiscard]] ScriptedReply replyTo(const RecordedRequest& request) const;
  void sendLater(SoupServerMessage* message, ScriptedReply reply);

  SoupServer* server_;
  std::uint16_t port_ = 0;
  ScriptedReply reply_;
  std::map<std::string, Responder> answers_;
  std::vector<RecordedRequest> requests_;
  bool recording_ = true;
  std::vector<guint> timers_;
  std::vector<std::pair<SoupServerMessage*, ScriptedReply>> held_;
  int lateRepliesSent_ = 0;
};

// An address on 127.0.0.1 where nothing listens (the port is held, bound but not
// listening, for as long as the object lives, so no one else takes it).
class DeadAddress {
 public:
  [[nodiscard]] std::string apiAddress() const;

 private:
  ReservedPort port_;
};

}  // namespace kivo::test
