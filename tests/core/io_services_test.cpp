// Services the core lends the file reader: the simulated-speed throttle and
// the lock operations of a handle read on the caller's thread.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "fakes.h"

namespace lumo::test {
namespace {

uint32_t ticking_clock() { return g_now++; }  // every look at the clock takes a millisecond

TEST(IoServices, ThrottleHoldsReadsToTheSimulatedSpeedAndCarriesTheBalance) {
  reset_fakes();
  clear_fake_files();
  ContainerLayout l;
  l.width = 16;
  l.height = 16;
  fake_file("f").bytes = make_file(l, {video_frame(1, true)});
  LumoOpenRecord rec{};
  rec.io_open = fake_reader_open;
  rec.sim_read_speed = 1000;  // bytes per second
  HLUMO h = lumo_open_with_record("f", LUMO_OPEN_IO_PROVIDER | LUMO_OPEN_SIMULATE_SPEED, &rec);
  ASSERT_NE(h, nullptr);
  IoProvider* io = &state(h)->io.provider;
  ASSERT_NE(io->throttle, nullptr);

  g_now = 5000;
  set_clock_override(ticking_clock);
  io->throttle(io, 100, g_now);  // 100 ms worth of bytes read in no time: wait them out
  EXPECT_GE(g_now, 5100u);
  EXPECT_LE(state(h)->io.throttle_balance, 0);

  const uint32_t before = g_now;
  state(h)->io.throttle_balance = 0;
  io->throttle(io, 100, g_now - 300);  // a slow read earns credit...
  EXPECT_EQ(state(h)->io.throttle_balance, -200);
  io->throttle(io, 100, g_now);  // ...which the next read spends without waiting
  EXPECT_LT(g_now - before, 10u);
  set_clock_override(nullptr);

  // Read on the caller's thread: the lock services never block.
  ASSERT_NE(h->flags & LUMO_OPEN_NO_IO_THREAD, 0u);
  EXPECT_EQ(io->try_lock(io), 1);
  io->lock(io);
  io->unlock(io);
  io->wait_unlocked(io);
  lumo_close(h);
}

TEST(IoServices, ReadingOnTheCallersThreadFillsAheadAtOpenAndWhileWaiting) {
  reset_fakes();
  clear_fake_files();
  ContainerLayout l;
  l.width = 16;
  l.height = 16;
  fake_file("f").bytes = make_file(l, {video_frame(1, true), video_frame(2, false, 200000)});
  fake_file("f").background_budget = 3;
  LumoOpenRecord rec{};
  rec.io_open = fake_reader_open;
  rec.io_buffer_size = 1;  // read ahead, no preload
  HLUMO h = lumo_open_with_record("f", LUMO_OPEN_IO_PROVIDER | LUMO_OPEN_IO_SIZE, &rec);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(fake_file("f").background_reads, 4u);  // until the reader has nothing more to read

  use_fake_clock(1000);
  lumo_decode_frame(h);
  EXPECT_NE(lumo_frame_due(h), 0u);  // a wait is used for one more read
  EXPECT_EQ(fake_file("f").background_reads, 5u);
  g_now += 40;
  EXPECT_EQ(lumo_frame_due(h), 0u);
  EXPECT_EQ(fake_file("f").background_reads, 5u);
  use_real_clock();
  lumo_close(h);

  fake_file("f").background_reads = 0;
  h = lumo_open_with_record(
      "f", LUMO_OPEN_IO_PROVIDER | LUMO_OPEN_IO_SIZE | LUMO_OPEN_NO_INITIAL_FILL, &rec);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(fake_file("f").background_reads, 0u);
  lumo_close(h);
}

}  // namespace
}  // namespace lumo::test
