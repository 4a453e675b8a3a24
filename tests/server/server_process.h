#pragma once

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <sys/resource.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kivo::server::testing {

// A real kivo_server started on a free loopback port. Its standard output is
// read up to the "listening on" line (the lines before it are kept); its
// standard error, the request log, goes to a file the test can read. The
// process is stopped when the object goes.
class ServerProcess {
 public:
  struct Options {
    std::vector<std::string> args;           // after --listen 127.0.0.1:0
    std::map<std::string, std::string> env;  // added to the environment
    std::optional<std::string> stdinText;    // for adduser
  };
  // `fileLimit`: the process's limit of open files, when not the inherited one.
  explicit ServerProcess(const Options& options, std::optional<rlim_t> fileLimit = std::nullopt);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // "http://127.0.0.1:PORT/kivo-api" (https with a certificate).
  const std::string& apiAddress() const { return apiAddress_; }
  const std::string& fontAddress() const { return fontAddress_; }
  const std::vector<std::string>& startLines() const { return startLines_; }
  std::string log() const;
  // How many file descriptors the process holds now.
  std::size_t openDescriptors() const;
  // Its resident memory now, in MB (2^20 bytes).
  double residentMb() const;

  void kill9();
  // SIGTERM and wait; the exit status.
  int stop();
  // SIGTERM only; then wait() for the exit status.
  void terminate();
  int wait();

 private:
  GSubprocess* process_ = nullptr;
  std::string logPath_;
  std::string apiAddress_;
  std::string fontAddress_;
  std::vector<std::string> startLines_;
};

struct CommandResult {
  int status = -1;     // the exit status; -1 when it did not exit normally
  std::string errors;  // its standard error
};
// Runs kivo_server with arguments that end by themselves (adduser, or a start
// that fails), without the --listen that ServerProcess adds.
CommandResult runServer(const std::vector<std::string>& args, const std::string& stdinText,
                        const std::map<std::string, std::string>& env = {});
// The same; the exit status.
int runServerCommand(const std::vector<std::string>& args, const std::string& stdinText);

struct HttpReply {
  unsigned status = 0;
  std::string contentType;
  std::string body;
  std::string retryAfter;  // the header, when sent
};

// Blocking HTTP with a session of its own per call, bounded to 20 s. With
// `trustedCertificate` (a PEM file), a server presenting exactly that
// certificate is accepted although no authority signed it.
HttpReply httpGet(const std::string& url, const std::string& trustedCertificate = "");
HttpReply httpPost(const std::string& url, const std::string& body,
                   const std::optional<std::string>& authorization = std::nullopt);

// A request whose body does not end: `declaredLength` bytes when given, else
// chunked without an end. It stops as soon as the server answers or closes
// the connection, and after `maxBytes` of body or 20 s at the latest.
// `extraHeaders`: more header lines, each ending in "\r\n".
struct UploadOutcome {
  std::size_t bytesSent = 0;  // body bytes written before it stopped
  unsigned status = 0;        // 0 when no reply came
  std::string reply;          // the reply as it came, head and body
};
UploadOutcome endlessUpload(const std::string& url, const std::string& method,
                            std::optional<std::uint64_t> declaredLength, std::size_t maxBytes,
                            const std::string& extraHeaders = "");

// One plain TCP connection to the origin of `url`, for requests written by
// hand; closed when the object goes.
class RawConnection {
 public:
  // `from`: the loopback address to connect from (127.x.y.z), so that one
  // test can act as several peers; the system's choice when empty.
  explicit RawConnection(const std::string& url, const std::string& from = "");
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // False when the server has closed the connection.
  bool send(const std::string& text);
  // One reply, its head and a Content-Length body; empty when none came
  // within `timeoutMs` or the connection closed first.
  std::string readReply(int timeoutMs);
  // A reply's head only, and what came with it; the rest is left unread.
  std::string readHead(int timeoutMs);
  // Milliseconds until the server closed the connection; nothing when it was
  // still open after `timeoutMs`. Anything the server sends meanwhile is dropped.
  std::optional<double> msUntilClosed(int timeoutMs);
  // For poll(), to wait on several connections at once.
  int descriptor() const { return fd_; }

 private:
  int fd_;
  std::string received_;
};

// The status of a reply as read by RawConnection::readReply; 0 for none.
unsigned statusOf(const std::string& reply);

}  // namespace kivo::server::testing
