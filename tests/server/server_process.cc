/*
 * Runs the real server binary as a child process and talks to it over loopback. ServerProcess
 * reads the child's standard output until it announces its address, derives the API and font
 * addresses from that line, and leaves standard error in a temporary file that log() reads afresh
 * on each call. runServer() instead runs the binary to its end and collects its errors. Requests
 * go through libsoup in httpGet() and httpPost(), or through plain sockets in RawConnection and
 * endlessUpload(), where a test needs control over the bytes and the moment of closing.
 */
#include "tests/server/server_process.h"

#include <arpa/inet.h>
#include <gio/gunixinputstream.h>
#include <glib/gstdio.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#ifndef KIVO_SERVER_BINARY
#error "KIVO_SERVER_BINARY must name the kivo_server under test"
#endif

namespace kivo::server::testing {
namespace {

// Bounds the whole start, not each line: the constructor computes one deadline from it and passes
// that to every readLine().
constexpr int kStartTimeoutMs = 60'000;

GSubprocessLauncher* launcher(const std::map<std::string, std::string>& env) {
  auto* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  // The child inherits the test's environment; TRUE lets a value given here replace an inherited
  // one.
  for (const auto& [name, value] : env) {
    g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
  }
  return launcher;
}

// The pointers borrow from `args`, which must outlive the result. The list starts with the
// program's path and ends with the null pointer that the spawn call needs.
std::vector<const char*> argv(const std::vector<std::string>& args) {
  std::vector<const char*> argv{KIVO_SERVER_BINARY};
  for (const auto& arg : args) {
    argv.push_back(arg.c_str());
  }
  argv.push_back(nullptr);
  return argv;
}

// One line of the child's output, waiting at most until `deadline`.
std::optional<std::string> readLine(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string line;
  while (true) {
    // Worked out again for each byte, so output that trickles in cannot extend the deadline. The
    // test for `left <= 0` must come before poll(), which takes a negative timeout as no limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
      return std::nullopt;
    }
    char c = 0;
    // One byte at a time, so that nothing after the newline is taken and the next call starts on
    // the next line. At the end of the output an unfinished line is dropped.
    if (read(fd, &c, 1) != 1) {
      return std::nullopt;
    }
    if (c == '\n') {
      return line;
    }
    line += c;
  }
}

SoupSession* newSession() {
  return soup_session_new_with_options("timeout", 20, "idle-timeout", 20, nullptr);
}

HttpReply send(SoupMessage* msg) {
  SoupSession* session = newSession();
  GError* error = nullptr;
  GBytes* bytes = soup_session_send_and_read(session, msg, nullptr, &error);
  HttpReply reply;
  // No bytes means the exchange itself failed; an HTTP error status such as 404 comes back as an
  // ordinary reply. The message stays the caller's to release on both paths.
  if (bytes == nullptr) {
    std::string text = error->message;
    g_error_free(error);
    g_object_unref(session);
    throw std::runtime_error("request failed: " + text);
  }
  reply.status = soup_message_get_status(msg);
  if (const char* type =
          soup_message_headers_get_one(soup_message_get_response_headers(msg), "Content-Type")) {
    reply.contentType = type;
  }
  if (const char* retry =
          soup_message_headers_get_one(soup_message_get_response_headers(msg), "Retry-After")) {
    reply.retryAfter = retry;
  }
  gsize size = 0;
  // GBytes may give a null pointer for an empty body, which assign() must not be handed.
  auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  reply.body.assign(data != nullptr ? data : "", size);
  g_bytes_unref(bytes);
  g_object_unref(session);
  return reply;
}

}  // namespace

namespace {

// Runs in the child between fork and exec, so the test's own limit is untouched. Setting the hard
// limit as well keeps an unprivileged child from raising the soft one again.
void limitFiles(gpointer limit) {
  rlimit files{*static_cast<rlim_t*>(limit), *static_cast<rlim_t*>(limit)};
  setrlimit(RLIMIT_NOFILE, &files);
}

}  // namespace

ServerProcess::ServerProcess(const Options& options, std::optional<rlim_t> fileLimit) {
  gchar* log = nullptr;
  int fd = g_file_open_tmp("kivo-server-log-XXXXXX", &log, nullptr);
  // Just the unique name is needed: the launcher opens the file by its path.
  close(fd);
  logPath_ = log;
  g_free(log);

  auto* l = launcher(options.env);
  g_subprocess_launcher_set_flags(l, G_SUBPROCESS_FLAGS_STDOUT_PIPE);
  if (fileLimit) {
    // The child setup gets a heap copy of the limit, which the launcher frees through the last
    // argument when it is itself released.
    g_subprocess_launcher_set_child_setup(
        l, &limitFiles, new rlim_t(*fileLimit),
        [](gpointer limit) { delete static_cast<rlim_t*>(limit); });
  }
  g_subprocess_launcher_set_stderr_file_path(l, logPath_.c_str());
  // Port 0 lets the system pick a free port, so servers running side by side do not collide; the
  // real one is learnt from the output.
  std::vector<std::string> args{"--listen", "127.0.0.1:0"};
  args.insert(args.end(), options.args.begin(), options.args.end());
  GError* error = nullptr;
  process_ = g_subprocess_launcher_spawnv(l, argv(args).data(), &error);
  g_object_unref(l);
  if (process_ == nullptr) {
    std::string text = error->message;
    g_error_free(error);
    g_remove(logPath_.c_str());
    throw std::runtime_error("cannot start kivo_server: " + text);
  }
  // The descriptor still belongs to the pipe stream of process_, so it is not closed here.
  int out = g_unix_input_stream_get_fd(G_UNIX_INPUT_STREAM(g_subprocess_get_stdout_pipe(process_)));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  while (auto line = readLine(out, deadline)) {
    startLines_.push_back(*line);
    if (line->starts_with("listening on ")) {
      apiAddress_ = line->substr(13);
      auto origin = apiAddress_.substr(0, apiAddress_.rfind("/kivo-api"));
      fontAddress_ = origin + "/fonts";
      return;
    }
  }
  // Reached when the deadline passed or the output ended without that line. The child is ended
  // before the log is read, so that the message holds all it wrote.
  kill9();
  std::string output = this->log();
  // The destructor does not run for an object whose constructor throws.
  g_clear_object(&process_);
  g_remove(logPath_.c_str());
  throw std::runtime_error("kivo_server did not start; log:\n" + output);
}

ServerProcess::~ServerProcess() {
  if (process_ != nullptr) {
    // A test may already have ended the process: GSubprocess then sends no signal and the wait
    // returns at once.
    stop();
    g_object_unref(process_);
  }
  g_remove(logPath_.c_str());
}

std::string ServerProcess::log() const {
  gchar* contents = nullptr;
  gsize length = 0;
  std::string text;
  if (g_file_get_contents(logPath_.c_str(), &contents, &length, nullptr)) {
    text.assign(contents, length);
    g_free(contents);
  }
  return text;
}

std::size_t ServerProcess::openDescriptors() const {
  // The process must still be running, as GLib gives no identifier after its exit. GDir leaves out
  // "." and "..", so each name counted is one descriptor.
  std::string folder = std::string("/proc/") + g_subprocess_get_identifier(process_) + "/fd";
  std::size_t count = 0;
  if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
    while (g_dir_read_name(dir) != nullptr) {
      ++count;
    }
    g_dir_close(dir);
  }
  return count;
}

double ServerProcess::residentMb() const {
  std::string path = std::string("/proc/") + g_subprocess_get_identifier(process_) + "/statm";
  gchar* contents = nullptr;
  if (!g_file_get_contents(path.c_str(), &contents, nullptr, nullptr)) {
    return 0;
  }
  long pages = 0;
  long resident = 0;
  // The second field is the resident size in pages: 25600 pages of 4096 bytes make 100 MB.
  std::sscanf(contents, "%ld %ld", &pages, &resident);
  g_free(contents);
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

void ServerProcess::kill9() {
  g_subprocess_force_exit(process_);
  // Waiting reaps the child, so its descriptors and its port are released when this returns.
  g_subprocess_wait(process_, nullptr, nullptr);
}

int ServerProcess::stop() {
  terminate();
  return wait();
}

void ServerProcess::terminate() {
  g_subprocess_send_signal(process_, SIGTERM);
}

int ServerProcess::wait() {
  g_subprocess_wait(process_, nullptr, nullptr);
  // GLib allows these two questions only after the wait. A process ended by a signal has no exit
  // status and gives -1.
  return g_subprocess_get_if_exited(process_) ? g_subprocess_get_exit_status(process_) : -1;
}

CommandResult runServer(const std::vector<std::string>& args, const std::string& stdinText,
                        const std::map<std::string, std::string>& env) {
  auto* l = launcher(env);
  g_subprocess_launcher_set_flags(l,
                                  static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                                G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                                G_SUBPROCESS_FLAGS_STDERR_PIPE));
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_launcher_spawnv(l, argv(args).data(), &error);
  g_object_unref(l);
  CommandResult result;
  // A failed spawn is reported in the result, with the status left at -1, whereas ServerProcess
  // throws.
  if (process == nullptr) {
    result.errors = error->message;
    g_error_free(error);
    return result;
  }
  gchar* errors = nullptr;
  // Writes the input, closes the pipe so that the child sees its end, and collects standard error
  // until the child exits. Doing both at once avoids a deadlock on a full pipe.
  g_subprocess_communicate_utf8(process, stdinText.c_str(), nullptr, nullptr, &errors, nullptr);
  result.errors = errors != nullptr ? errors : "";
  g_free(errors);
  if (g_subprocess_get_if_exited(process)) {
    result.status = g_subprocess_get_exit_status(process);
  }
  g_object_unref(process);
  return result;
}

int runServerCommand(const std::vector<std::string>& args, const std::string& stdinText) {
  return runServer(args, stdinText).status;
}

HttpReply httpGet(const std::string& url, const std::string& trustedCertificate) {
  SoupMessage* msg = soup_message_new("GET", url.c_str());
  GTlsCertificate* trusted = nullptr;
  if (!trustedCertificate.empty()) {
    trusted = g_tls_certificate_new_from_file(trustedCertificate.c_str(), nullptr);
    // libsoup emits this signal when the certificate did not pass its own checks, and TRUE accepts
    // it all the same. If the file could not be loaded, `trusted` is null and the handler accepts
    // nothing. The handler does not hold a reference, so the certificate is released only after
    // send().
    g_signal_connect(msg, "accept-certificate",
                     G_CALLBACK(+[](SoupMessage*, GTlsCertificate* presented, GTlsCertificateFlags,
                                    gpointer trusted) -> gboolean {
                       return trusted != nullptr &&
                              g_tls_certificate_is_same(presented,
                                                        static_cast<GTlsCertificate*>(trusted));
                     }),
                     trusted);
  }
  HttpReply reply;
  try {
    reply = send(msg);
  } catch (...) {
    // send() throws on a failed exchange, so the message and certificate are released here before
    // the error goes on.
    g_object_unref(msg);
    g_clear_object(&trusted);
    throw;
  }
  g_object_unref(msg);
  g_clear_object(&trusted);
  return reply;
}

HttpReply httpPost(const std::string& url, const std::string& body,
                   const std::optional<std::string>& authorization) {
  SoupMessage* msg = soup_message_new("POST", url.c_str());
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  soup_message_set_request_body_from_bytes(msg, "text/plain; charset=utf-8", bytes);
  g_bytes_unref(bytes);
  if (authorization) {
    // Sent as given, so the caller includes the scheme.
    soup_message_headers_append(soup_message_get_request_headers(msg), "Authorization",
                                authorization->c_str());
  }
  auto reply = send(msg);
  g_object_unref(msg);
  return reply;
}

namespace {

int connectTo(const std::string& url, const std::string& from = "") {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) {
    throw std::runtime_error("bad address " + url);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The URL must carry an explicit port and a numeric IPv4 host, since inet_pton() resolves no
  // names. Its path plays no part here.
  address.sin_port = htons(static_cast<std::uint16_t>(g_uri_get_port(uri)));
  inet_pton(AF_INET, g_uri_get_host(uri), &address.sin_addr);
  g_uri_unref(uri);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in source{};
  source.sin_family = AF_INET;
  // Without `from` no bind takes place. With it the source port stays 0, so the system still
  // chooses the port and several connections can share one address.
  bool bound = from.empty() || (inet_pton(AF_INET, from.c_str(), &source.sin_addr) == 1 &&
                                bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0);
  if (fd < 0 || !bound || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) {
      close(fd);
    }
    throw std::runtime_error("cannot connect to " + url);
  }
  return fd;
}

}  // namespace

unsigned statusOf(const std::string& reply) {
  // "HTTP/1.1 413 ..."
  if (reply.size() < 12 || !reply.starts_with("HTTP/1.")) {
    return 0;
  }
  // The three digits start at index 9, after "HTTP/1.1 ", which is why a reply under 12 characters
  // counts as none.
  return static_cast<unsigned>(std::atoi(reply.substr(9, 3).c_str()));
}

RawConnection::RawConnection(const std::string& url, const std::string& from)
    : fd_(connectTo(url, from)) {}

RawConnection::~RawConnection() {
  close(fd_);
}

bool RawConnection::send(const std::string& text) {
  // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
  // the whole test program. A partial write also counts as failure.
  return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

namespace {

// Reads what comes within `deadline`; false when the connection closed or
// the time ran out.
bool readMore(int fd, std::string& into, std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                  deadline - std::chrono::steady_clock::now())
                  .count();
  pollfd p{fd, POLLIN, 0};
  if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
    return false;
  }
  char buffer[16384];
  auto got = read(fd, buffer, sizeof buffer);
  if (got <= 0) {
    return false;
  }
  into.append(buffer, static_cast<std::size_t>(got));
  return true;
}

std::size_t contentLength(const std::string& head) {
  auto lower = head;
  for (auto& c : lower) {
    c = static_cast<char>(g_ascii_tolower(c));
  }
  // The leading line break ties the match to the start of a header line, so "X-Content-Length:" is
  // not taken for it. The pattern is 17 characters long, and strtoul() skips the space after it.
  // Without the header the body counts as empty.
  auto at = lower.find("\r\ncontent-length:");
  return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 17, nullptr, 10);
}

}  // namespace

std::string RawConnection::readReply(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::size_t headEnd = std::string::npos;
  while ((headEnd = received_.find("\r\n\r\n")) == std::string::npos) {
    if (!readMore(fd_, received_, deadline)) {
      return "";
    }
  }
  // The 4 is the blank line's "\r\n\r\n": a head of 100 bytes before it and a Content-Length of 20
  // make 124. The part searched keeps its last line break, so that the number has an end.
  std::size_t size = headEnd + 4 + contentLength(received_.substr(0, headEnd + 2));
  while (received_.size() < size) {
    if (!readMore(fd_, received_, deadline)) {
      return "";
    }
  }
  std::string reply = received_.substr(0, size);
  // Bytes past this reply stay for the next call. After a timeout, too, what has come is kept, so
  // a later call can complete it.
  received_.erase(0, size);
  return reply;
}

std::string RawConnection::readHead(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (received_.find("\r\n\r\n") == std::string::npos) {
    if (!readMore(fd_, received_, deadline)) {
      return "";
    }
  }
  // Nothing is erased, so a following readReply() returns this same reply from its start.
  return received_;
}

std::optional<double> RawConnection::msUntilClosed(int timeoutMs) {
  auto start = std::chrono::steady_clock::now();
  auto deadline = start + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd_, POLLIN, 0};
    // Waiting in slices of 50 ms brings the loop back to its deadline check; the result can come
    // at most about one slice late.
    if (poll(&p, 1, 50) <= 0) {
      continue;
    }
    char buffer[4096];
    // An orderly close (0) and a reset (-1) both count as closed. The bytes read go to a local
    // buffer and never reach received_.
    if (read(fd_, buffer, sizeof buffer) <= 0) {
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
          .count();
    }
  }
  return std::nullopt;
}

UploadOutcome endlessUpload(const std::string& url, const std::string& method,
                            std::optional<std::uint64_t> declaredLength, std::size_t maxBytes,
                            const std::string& extraHeaders) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  std::string target = g_uri_get_path(uri);
  g_uri_unref(uri);
  int fd = connectTo(url);
  std::string head = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders +
                     (declaredLength ? "Content-Length: " + std::to_string(*declaredLength)
                                     : std::string("Transfer-Encoding: chunked")) +
                     "\r\n\r\n";
  const std::string piece(64 * 1024, 'x');
  char chunkSize[32];
  // The size line is in hexadecimal: 65536 gives "10000". The closing chunk of size 0 is never
  // sent, which leaves a chunked body without an end.
  std::snprintf(chunkSize, sizeof chunkSize, "%zx\r\n", piece.size());
  const std::string chunk = declaredLength ? piece : chunkSize + piece + "\r\n";
  std::string pending = head;
  UploadOutcome outcome;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool reading = true;
  while (reading && std::chrono::steady_clock::now() < deadline) {
    // At the limit the loop stops asking to write and only waits for the reply, the close or the
    // deadline.
    bool sending = outcome.bytesSent < maxBytes;
    pollfd p{fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
    if (poll(&p, 1, 100) <= 0) {
      continue;
    }
    // Reading comes before writing, so an early answer ends the upload even while the socket still
    // takes data.
    if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buffer[4096];
      auto got = read(fd, buffer, sizeof buffer);
      if (got <= 0) {
        break;  // closed
      }
      outcome.reply.append(buffer, static_cast<std::size_t>(got));
      reading = outcome.reply.find("\r\n\r\n") == std::string::npos;
      continue;
    }
    if ((p.revents & POLLOUT) != 0) {
      if (pending.empty()) {
        pending = chunk;
        // Counted when a piece is queued, without the head or the chunk framing. With a `maxBytes`
        // of 100000 the count stops at 131072, after two pieces.
        outcome.bytesSent += piece.size();
      }
      auto sent = send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
      if (sent < 0) {
        maxBytes = outcome.bytesSent;  // refused: read what the server said
        continue;
      }
      // A send may take only part of the data; the rest goes first next time, so chunks are never
      // interleaved.
      pending.erase(0, static_cast<std::size_t>(sent));
    }
  }
  close(fd);
  outcome.status = statusOf(outcome.reply);
  return outcome;
}

}  // namespace kivo::server::testing
