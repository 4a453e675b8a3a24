/*
 * Checks that the cache stays within its limits on bytes and entries while keeping the newest
 * reply that fits, and that it empties when the version moves.
 */
#include "server/reply_cache.h"

#include <gtest/gtest.h>

namespace kivo::server {
namespace {

SharedReply replyOf(std::size_t bytes) {
  return std::make_shared<const ApiReply>(ApiReply{200, "", std::string(bytes, 'x')});
}

TEST(ReplyCache, StaysWithinItsByteBudget) {
  ReplyCache cache({.entries = 64, .bytes = 1000});
  const ReplyCache::Version version{1, 1};
  for (int i = 0; i < 10; ++i) {
    // Three of these make 900 bytes, so the fourth store has to make room before it can stay under
    // 1000.
    cache.store(version, "k" + std::to_string(i), replyOf(298));  // 300 with the key
    EXPECT_LE(cache.bytes(), 1000u);
    EXPECT_NE(cache.find(version, "k" + std::to_string(i)), nullptr) << "the newest is kept";
  }
  cache.store(version, "huge", replyOf(2000));
  EXPECT_EQ(cache.find(version, "huge"), nullptr) << "larger than the whole budget";
  EXPECT_LE(cache.bytes(), 1000u);
}

TEST(ReplyCache, AStoredReplyIsServedUntilTheVersionMoves) {
  ReplyCache cache({.entries = 2, .bytes = 1000});
  cache.store({1, 1}, "a", replyOf(10));
  cache.store({1, 1}, "b", replyOf(10));
  ASSERT_NE(cache.find({1, 1}, "a"), nullptr);
  EXPECT_EQ(cache.find({1, 1}, "a")->body, std::string(10, 'x'));
  cache.store({1, 1}, "c", replyOf(10));
  EXPECT_EQ(cache.find({1, 1}, "a"), nullptr) << "a third entry starts afresh";
  EXPECT_NE(cache.find({1, 1}, "c"), nullptr);
  // The lookup alone drops the old entries: no store follows it, yet the byte count below is
  // already 0.
  EXPECT_EQ(cache.find({1, 2}, "c"), nullptr) << "a new version drops what was kept";
  EXPECT_EQ(cache.bytes(), 0u);
}

}  // namespace
}  // namespace kivo::server
