#pragma once

#include <glib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/reserved_port.h"

namespace kivo::test {

// HAProxy from Debian in front of kivo_server instances on loopback, as a
// district runs them: round robin, health checks on /health every 100 ms
// (two failures take a server out, two successes bring it back), and the
// PROXY protocol v2 on every connection, sent from 127.0.0.2 (which the
// servers must trust: `--trusted-proxy 127.0.0.2`). Runs in the foreground
// from a configuration in a temporary folder; stopped with the object.
class HaproxyProcess {
 public:
  // Throws std::runtime_error with HAProxy's output when it does not start.
  explicit HaproxyProcess(const std::vector<std::uint16_t>& serverPorts);
  ~HaproxyProcess();
  HaproxyProcess(const HaproxyProcess&) = delete;
  HaproxyProcess& operator=(const HaproxyProcess&) = delete;

  // "http://127.0.0.1:PORT", where the clients connect.
  std::string origin() const;
  // How many servers HAProxy counts as up now (asked on its admin socket).
  int serversUp() const;
  // Waits up to `timeoutMs` until exactly `count` servers are up; false
  // when they were not by then.
  bool waitForServersUp(int count, int timeoutMs) const;

 private:
  std::string dir_;
  ReservedPort port_;
  GPid pid_ = 0;
};

}  // namespace kivo::test
