#pragma once

#include <cstddef>
#include <map>

namespace kivo::server {

// The memory that requests and replies in flight hold, under one bound, so
// that clients that send slowly or read slowly cannot make the server hold
// more than that at once. A reply that several connections send at once (a
// cached one) is held once and counted once. Whatever is asked while nothing
// is held is granted, so that one reply larger than the bound still goes out.
// Used on one thread.
class InFlightMemory {
 public:
  explicit InFlightMemory(std::size_t bound) : bound_(bound) {}

  // Takes `bytes` of a request body; false, taking nothing, past the bound.
  bool takeBody(std::size_t bytes);
  void giveBody(std::size_t bytes);

  // One more connection sends the reply identified by `reply`, of `bytes`;
  // false, taking nothing, when it is not held yet and would pass the bound.
  bool takeReply(const void* reply, std::size_t bytes);
  // That connection is done with it.
  void giveReply(const void* reply);

  std::size_t held() const { return held_; }

 private:
  bool fits(std::size_t bytes) const { return held_ == 0 || held_ + bytes <= bound_; }

  struct Sent {
    std::size_t bytes = 0;
    std::size_t senders = 0;
  };
  std::size_t bound_;
  std::size_t held_ = 0;
  std::map<const void*, Sent> replies_;
};

}  // namespace kivo::server
