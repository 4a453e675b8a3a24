/*
 * Writes an HAProxy configuration into a new temporary folder, runs haproxy on it and questions it
 * over its admin socket. The constructor returns only once that socket has answered, so the
 * queries that follow have a running process to talk to. serversUp() asks afresh on each call and
 * waitForServersUp() repeats it until the count fits. The destructor ends the process first and
 * then removes the files it was using.
 */
#include "tests/support/haproxy_process.h"

#include <glib/gstdio.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kivo::test {
namespace {

constexpr int kStartTimeoutMs = 10'000;

std::string configuration(const std::string& dir, std::uint16_t port,
                          const std::vector<std::uint16_t>& serverPorts) {
  std::ostringstream text;
  text << "global\n"
       << "  maxconn 512\n"
       << "  stats socket " << dir << "/admin.sock mode 600 level admin\n"
       << "defaults\n"
       << "  mode http\n"
       << "  timeout connect 2s\n"
       << "  timeout client 30s\n"
       << "  timeout server 30s\n"
       // A check's own limit; without it the interval is, and a server slowed
       // by a loaded machine would be taken out as if it were down.
       << "  timeout check 2s\n"
       // A connection a stopped server refuses goes to another one.
       << "  retries 3\n"
       << "  option redispatch 1\n"
       << "frontend directory\n"
       << "  bind 127.0.0.1:" << port << "\n"
       << "  default_backend servers\n"
       << "backend servers\n"
       << "  balance roundrobin\n"
       << "  option httpchk GET /health\n"
       << "  http-check expect status 200\n"
       << "  default-server check inter 100ms fall 2 rise 2 send-proxy-v2 check-send-proxy"
       << " source 127.0.0.2\n";
  for (std::size_t i = 0; i < serverPorts.size(); ++i) {
    text << "  server s" << i << " 127.0.0.1:" << serverPorts[i] << "\n";
  }
  return text.str();
}

// One command on HAProxy's admin socket; its answer ("" when it cannot be asked).
std::string ask(const std::string& socketPath, const std::string& command) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // copy() writes no terminating zero. The zeroed array, with its last byte held back, supplies
  // it.
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  std::string answer;
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    std::string line = command + "\n";
    if (write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
      char buffer[4096];
      ssize_t got = 0;
      // HAProxy closes the connection after answering one command, so reading to the end yields
      // the whole answer even when it is longer than the buffer.
      while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        answer.append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  if (fd >= 0) {
    close(fd);
  }
  return answer;
}

}  // namespace

HaproxyProcess::HaproxyProcess(const std::vector<std::uint16_t>& serverPorts) {
  gchar* dir = g_dir_make_tmp("kivo-haproxy-XXXXXX", nullptr);
  if (dir == nullptr) {
    throw std::runtime_error("cannot make a folder for HAProxy");
  }
  dir_ = dir;
  g_free(dir);
  std::string config = dir_ + "/haproxy.cfg";
  // port_ is a member and so was reserved before this body began; its number can go into the
  // configuration.
  std::string text = configuration(dir_, port_.number(), serverPorts);
  g_file_set_contents(config.c_str(), text.c_str(), static_cast<gssize>(text.size()), nullptr);
  std::string log = dir_ + "/haproxy.log";
  // -db: in the foreground, so that it goes with the signal this sends.
  std::string command = "exec haproxy -db -f '" + config + "' >'" + log + "' 2>&1";
  // The shell is needed for the redirection into the log. Its exec puts haproxy in the shell's
  // place, so pid_ is haproxy itself and the destructor's signal reaches it.
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  GError* error = nullptr;
  // Without DO_NOT_REAP_CHILD GLib would collect the child itself, and the waitpid() calls here
  // and in the destructor could not.
  if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                     nullptr, &pid_, &error)) {
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot start haproxy: " + message);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  while (ask(dir_ + "/admin.sock", "show info").empty()) {
    int status = 0;
    // WNOHANG returns 0 while the child runs and its pid once it has ended, so a rejected
    // configuration is reported at once and not after the full ten seconds.
    if (waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
      gchar* output = nullptr;
      // If the log cannot be read, output stays null and the message carries no details.
      g_file_get_contents(log.c_str(), &output, nullptr, nullptr);
      std::string text = output != nullptr ? output : "";
      g_free(output);
      throw std::runtime_error("haproxy did not start:\n" + text);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

HaproxyProcess::~HaproxyProcess() {
  kill(pid_, SIGTERM);
  // Waits until the process is really gone, so that it no longer uses the files removed next, and
  // leaves no zombie.
  waitpid(pid_, nullptr, 0);
  g_spawn_close_pid(pid_);
  for (const char* name : {"haproxy.cfg", "haproxy.log", "admin.sock"}) {
    g_remove((dir_ + "/" + name).c_str());
  }
  // Removes only an empty folder, so any further file put there needs its name in the list above.
  g_rmdir(dir_.c_str());
}

std::string HaproxyProcess::origin() const {
  return "http://127.0.0.1:" + std::to_string(port_.number());
}

int HaproxyProcess::serversUp() const {
  // One line per server after the header; the sixth field is its state,
  // 2 for up.
  std::istringstream lines(ask(dir_ + "/admin.sock", "show servers state servers"));
  std::string line;
  int up = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string field;
    std::vector<std::string> values;
    while (fields >> field) {
      values.push_back(field);
    }
    if (values.size() > 5 && values[0] != "#" &&
        values[0].find_first_not_of("0123456789") == std::string::npos && values[5] == "2") {
      ++up;
    }
  }
  return up;
}

bool HaproxyProcess::waitForServersUp(int count, int timeoutMs) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The count must match exactly, so this also waits for servers to go down. The state is asked
  // before the clock is looked at, so even a timeout of 0 gets one try.
  while (serversUp() != count) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace kivo::test
