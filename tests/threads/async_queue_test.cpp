// The asynchronous workers' message queues and the worker start rules.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "threads/async_queue.h"
#include "threads/async_workers.h"

namespace lumo::test {
namespace {

std::string error_text() { return async_error() ? async_error() : ""; }

void fill(uint8_t* m, uint32_t bytes, uint32_t seed) {
  for (uint32_t i = 0; i < bytes; ++i) m[i] = static_cast<uint8_t>(seed * 31 + i);
}

TEST(AsyncQueue, HoldsNinetyFiveWorkOrFortySevenDoneMessagesInOrderAcrossWraps) {
  struct Case {
    uint32_t bytes, capacity;
  };
  for (const Case c : {Case{8, 95}, Case{16, 47}}) {
    SCOPED_TRACE(c.bytes);
    AsyncQueue q;
    ASSERT_TRUE(async_queue_init(&q));
    uint32_t next_in = 0, next_out = 0;
    uint8_t m[16], got[16];
    // Three rounds of filling and draining take the positions around the ring.
    for (int round = 0; round < 3; ++round) {
      uint32_t pushed = 0;
      for (;;) {
        fill(m, c.bytes, next_in);
        if (!async_queue_push(&q, m, c.bytes)) break;
        ++next_in;
        ++pushed;
      }
      EXPECT_EQ(pushed, c.capacity);
      EXPECT_EQ(error_text(), "Async queue full.");
      EXPECT_EQ(q.message_count.load(), static_cast<int32_t>(c.capacity));
      for (uint32_t k = 0; k < pushed; ++k) {
        ASSERT_EQ(async_queue_pop(&q, 0, got, c.bytes), c.bytes);
        fill(m, c.bytes, next_out++);
        ASSERT_EQ(std::memcmp(got, m, c.bytes), 0) << "message " << next_out - 1;
      }
      EXPECT_EQ(async_queue_pop(&q, 0, got, c.bytes), 0u);  // empty: no wait, nothing taken
    }
    async_queue_release(&q);
  }
}

TEST(AsyncQueue, MessageStraddlingTheRingEndComesBackWhole) {
  AsyncQueue q;
  ASSERT_TRUE(async_queue_init(&q));
  uint8_t m[16], got[16];
  // One 8-byte message shifts the 16-byte ones by half a message, so one of
  // them crosses the end of the 768-byte ring.
  fill(m, 8, 99);
  ASSERT_TRUE(async_queue_push(&q, m, 8));
  ASSERT_EQ(async_queue_pop(&q, 0, got, 8), 8u);
  for (uint32_t k = 0; k < 60; ++k) {
    fill(m, 16, k);
    ASSERT_TRUE(async_queue_push(&q, m, 16)) << k;
    ASSERT_EQ(async_queue_pop(&q, 0, got, 16), 16u);
    ASSERT_EQ(std::memcmp(got, m, 16), 0) << "message " << k << " read at " << q.read_pos;
  }
  EXPECT_EQ(q.read_pos, (8 + 60 * 16) % kAsyncRingUnits);
  async_queue_release(&q);
}

TEST(AsyncQueue, TimeoutsAndBrokenQueues) {
  AsyncQueue q;
  uint8_t buffer[8];
  EXPECT_EQ(async_queue_pop(&q, 0, buffer, 8), 0u);
  EXPECT_EQ(error_text(), "Broken async queue.");
  EXPECT_EQ(async_queue_push(&q, buffer, 8), 0);
  EXPECT_EQ(error_text(), "Broken async queue.");

  ASSERT_TRUE(async_queue_init(&q));
  // 1 microsecond rounds up to a 1 ms wait.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(async_queue_pop(&q, 1, buffer, 8), 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1));
  // A shorter buffer takes only part of the message.
  const uint8_t m[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(async_queue_push(&q, m, 8));
  EXPECT_EQ(async_queue_pop(&q, -1, buffer, 4), 4u);
  EXPECT_EQ(std::memcmp(buffer, m, 4), 0);
  async_queue_release(&q);
}

TEST(AsyncWorkers, StartRulesAndTheWakeupCap) {
  EXPECT_EQ(lumo_start_async_thread(8), 0);
  EXPECT_EQ(error_text(), "Out of range thread number.");
  ASSERT_EQ(lumo_start_async_thread(3), 1) << error_text();
  EXPECT_EQ(error_text(), "");
  EXPECT_TRUE(async_worker_started(3));
  EXPECT_EQ(lumo_start_async_thread(3), 0);
  EXPECT_EQ(error_text(), "Already loaded on this thread number.");

  AsyncQueue* done = async_done_queue(3);
  for (int i = 0; i < 20; ++i) lumo_async_post_wakeup(3);
  EXPECT_EQ(done->message_count.load(), 16);
  uint8_t buffer[16];
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(async_queue_pop(done, 0, buffer, 16), 0u);  // no message with them
  EXPECT_EQ(done->message_count.load(), 0);

  lumo_stop_async_thread(3);
  EXPECT_FALSE(async_worker_started(3));
  ASSERT_EQ(lumo_start_async_thread(3), 1);  // a stopped worker can start again
  lumo_stop_async_thread(3);
}

}  // namespace
}  // namespace lumo::test
