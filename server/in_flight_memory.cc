/*
 * Keeps one running total for request bodies, counted by size, and replies, counted by address
 * with their number of senders, so both draw on the same bound.
 */
#include "server/in_flight_memory.h"

namespace kivo::server {

bool InFlightMemory::takeBody(std::size_t bytes) {
  if (!fits(bytes)) {
    return false;
  }
  held_ += bytes;
  return true;
}

void InFlightMemory::giveBody(std::size_t bytes) {
  held_ -= bytes;
}

bool InFlightMemory::takeReply(const void* reply, std::size_t bytes) {
  if (auto it = replies_.find(reply); it != replies_.end()) {
    ++it->second.senders;
    return true;
  }
  if (!fits(bytes)) {
    return false;
  }
  replies_[reply] = {bytes, 1};
  held_ += bytes;
  return true;
}

void InFlightMemory::giveReply(const void* reply) {
  auto it = replies_.find(reply);
  if (it == replies_.end()) {
    return;
  }
  // A reply's bytes are freed only with its last sender.
  if (--it->second.senders == 0) {
    held_ -= it->second.bytes;
    replies_.erase(it);
  }
}

}  // namespace kivo::server
