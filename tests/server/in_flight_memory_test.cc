/*
 * Checks how request bodies and replies shared between connections are counted against one bound
 * in bytes.
 */
#include "server/in_flight_memory.h"

#include <gtest/gtest.h>

namespace kivo::server {
namespace {

TEST(InFlightMemory, ASharedReplyCountsOnceAndBodiesAndRepliesShareTheBound) {
  InFlightMemory memory(1000);
  int cached = 0;
  int other = 0;
  ASSERT_TRUE(memory.takeReply(&cached, 600));
  ASSERT_TRUE(memory.takeReply(&cached, 600)) << "a second sender of the same reply";
  EXPECT_EQ(memory.held(), 600u);
  EXPECT_FALSE(memory.takeReply(&other, 600));
  // 600 are held of 1000: 401 more would pass the bound and are refused without being counted,
  // while 400 fill it exactly and are taken.
  EXPECT_FALSE(memory.takeBody(401));
  ASSERT_TRUE(memory.takeBody(400));
  EXPECT_EQ(memory.held(), 1000u);

  memory.giveReply(&cached);
  EXPECT_EQ(memory.held(), 1000u) << "still sent by the other connection";
  memory.giveReply(&cached);
  memory.giveBody(400);
  EXPECT_EQ(memory.held(), 0u);
  EXPECT_TRUE(memory.takeReply(&other, 5000)) << "nothing else held: larger than the bound goes";
  EXPECT_FALSE(memory.takeBody(1));
}

}  // namespace
}  // namespace kivo::server
