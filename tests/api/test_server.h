#pragma once

#include <libsoup/soup.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/main_loop.h"

namespace kivo::test {

// What the loopback server answers to every request until told otherwise.
struct ScriptedReply {
  enum class Delivery {
    whole,
    chunked,       // no Content-Length; the body in chunks of 1 MiB
    closeMidBody,  // announces the body's length, sends half of it and hangs up
    closeAtOnce,   // hangs up without answering
  };
  unsigned status = 200;
  std::string body{};
  // Without a value the reply carries no Content-Type at all.
  std::optional<std::string> contentType = "application/json; charset=utf-8";
  std::chrono::milliseconds delay{0};
  Delivery delivery = Delivery::whole;
};

struct RecordedRequest {
  std::string method;
  // Path and query exactly as sent, e.g. "/kivo-api/businessdata/overview/types?filters=food".
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// An HTTP server on 127.0.0.1 at a port of the system's choosing, driven by the
// thread's default main context: it only answers while a test runs that loop.
class TestServer {
 public:
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // The base address the client is given: "http://127.0.0.1:{port}/kivo-api".
  [[nodiscard]] std::string apiAddress() const;
  void setReply(ScriptedReply reply) { reply_ = std::move(reply); }
  [[nodiscard]] const std::vector<RecordedRequest>& requests() const { return requests_; }
  // Delayed replies that have been sent.
  [[nodiscard]] int lateRepliesSent() const { return lateRepliesSent_; }

 private:
  static void handle(SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                     gpointer self);
  static void respond(SoupServerMessage* message, const ScriptedReply& reply);

  SoupServer* server_;
  std::uint16_t port_ = 0;
  ScriptedReply reply_;
  std::vector<RecordedRequest> requests_;
  std::vector<guint> timers_;
  int lateRepliesSent_ = 0;
};

// An address on 127.0.0.1 where nothing listens (the port is held, bound but not
// listening, for as long as the object lives, so no one else takes it).
class DeadAddress {
 public:
  DeadAddress();
  ~DeadAddress();
  DeadAddress(const DeadAddress&) = delete;
  DeadAddress& operator=(const DeadAddress&) = delete;
  [[nodiscard]] std::string apiAddress() const;

 private:
  GSocket* socket_;
  std::uint16_t port_ = 0;
};

}  // namespace kivo::test
