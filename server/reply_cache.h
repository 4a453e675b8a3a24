#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "server/api_reply.h"

namespace kivo::server {

// Replies kept while the data's version stays the same. Bounded both in
// entries and in bytes, since the requests, and so the keys and the replies'
// sizes, are the clients' to choose: when a new reply would pass either bound
// the cache starts afresh, and a reply larger than the whole byte budget is
// never kept.
class ReplyCache {
 public:
  using Version = std::pair<std::int64_t, std::int64_t>;
  struct Limits {
    std::size_t entries = 64;
    std::size_t bytes = std::size_t{64} * 1024 * 1024;
  };

  explicit ReplyCache(Limits limits) : limits_(limits) {}

  // The reply kept under `key` for this version; null when there is none.
  // A new version drops every reply kept before it.
  SharedReply find(const Version& version, std::string_view key);
  void store(const Version& version, std::string key, SharedReply reply);

  // What the kept replies and their keys take, in bytes.
  std::size_t bytes() const { return bytes_; }

 private:
  void clear();

  Limits limits_;
  Version version_{-1, -1};
  std::map<std::string, SharedReply, std::less<>> replies_;
  std::size_t bytes_ = 0;
};

}  // namespace kivo::server
