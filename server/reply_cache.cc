/*
 * Keeps replies for one data version at a time, with bytes_ holding the summed cost of the map's
 * entries.
 */
#include "server/reply_cache.h"

namespace kivo::server {
namespace {

std::size_t cost(std::string_view key, const ApiReply& reply) {
  return key.size() + reply.contentType.size() + reply.body.size() + reply.gzipBody.size();
}

}  // namespace

SharedReply ReplyCache::find(const Version& version, std::string_view key) {
  if (version != version_) {
    clear();
    version_ = version;
    return nullptr;
  }
  auto it = replies_.find(key);
  return it != replies_.end() ? it->second : nullptr;
}

void ReplyCache::store(const Version& version, std::string key, SharedReply reply) {
  auto size = cost(key, *reply);
  // Refused before anything is cleared, so an oversized reply does not push out the ones already
  // kept.
  if (size > limits_.bytes) {
    return;
  }
  if (version != version_ || replies_.size() >= limits_.entries || bytes_ + size > limits_.bytes) {
    clear();
    version_ = version;
  }
  // emplace leaves an entry already under this key as it is, so bytes_ grows only on a real
  // insertion.
  if (replies_.emplace(std::move(key), std::move(reply)).second) {
    bytes_ += size;
  }
}

void ReplyCache::clear() {
  replies_.clear();
  bytes_ = 0;
}

}  // namespace kivo::server
