#pragma once

#include <cstdint>

namespace kivo::test {

// A TCP port on 127.0.0.1 kept while the object lives: for a server that must
// be told its port before it starts, or is started again on it, or for an
// address where nothing listens. A socket bound to it with SO_REUSEADDR, never
// listening, holds it: no other program's bind to port 0 nor any outgoing
// connection takes it meanwhile, and a server that binds with SO_REUSEADDR
// (kivo_server, HAProxy) still listens on it. A port only bound and released
// would be anyone's from the release until the server binds it.
class ReservedPort {
 public:
  ReservedPort();
  ~ReservedPort();
  ReservedPort(const ReservedPort&) = delete;
  ReservedPort& operator=(const ReservedPort&) = delete;

  std::uint16_t number() const { return number_; }

 private:
  int fd_ = -1;
  std::uint16_t number_ = 0;
};

}  // namespace kivo::test
