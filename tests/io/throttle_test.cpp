// Simulated read speed.
#include <gtest/gtest.h>

#include "io/file_reader.h"
#include "io/reader_internal.h"
#include "io/throttle.h"
#include "test_reader.h"

namespace lumo::test {
namespace {

// State of the fake timer: g_now is the current millisecond, and g_step is how far each sleep
// moves it.
uint32_t g_now = 0;
uint32_t g_step = 1;
int g_sleeps = 0;
int g_clock_reads = 0;

// Each sleep adds g_step to the clock, so the sleep count shows how many steps were needed to pay
// off the time the read was ahead.
const ThrottleTimer kFakeTimer{[] {
                                 ++g_clock_reads;
                                 return g_now;
                               },
                               [] {
                                 ++g_sleeps;
                                 g_now += g_step;
                               }};

// A read of bytes at speed bytes per second needs bytes*1000/speed ms. Sleeps go on until the time
// elapsed since start covers that need plus balance, and the overshoot is kept as the new balance.
// Example: 500 bytes at 1000 B/s need 500 ms. At step 3, starting at now 100, 134 sleeps reach
// 502, leaving a balance of -2. When the clock wraps, unsigned subtraction gives 32 ms elapsed, so
// 100 ms needs 68 sleeps.
TEST(IoThrottle, SleepsOffWhatTheReadsAreAheadOfTheSpeed) {
  const struct {
    const char* what;
    uint32_t speed;
    int32_t balance;
    uint32_t bytes, start, now, step;
    int sleeps;
    int32_t balance_after;
  } cases[] = {
      {"no speed", 0, 0, 500, 0, 100, 1, 0, 0},
      {"faster than speed", 1000, 0, 500, 0, 100, 1, 400, 0},
      {"coarse sleeps overshoot", 1000, 0, 500, 0, 100, 3, 134, -2},
      {"slower than speed", 1000, 0, 500, 0, 900, 1, 0, -400},
      {"credit from slow reads", 1000, -400, 500, 900, 900, 1, 100, 0},
      {"debt from earlier", 1000, 50, 0, 100, 100, 1, 50, 0},
      {"integer division", 3000, 0, 1000, 0, 0, 1, 333, 0},
      {"clock wraps", 1000, 0, 100, 0xFFFFFFF0u, 0x10, 1, 68, 0},
      {"big read", 1, 0, 131072, 0, 0, 1000000, 132, -928000},
  };
  for (const auto& c : cases) {
    g_now = c.now;
    g_step = c.step;
    g_sleeps = 0;
    g_clock_reads = 0;
    int32_t balance = c.balance;
    throttle_read(c.speed, &balance, c.bytes, c.start, kFakeTimer);
    EXPECT_EQ(g_sleeps, c.sleeps) << c.what;
    EXPECT_EQ(balance, c.balance_after) << c.what;
    // With no speed set, the clock is never read.
    if (c.speed == 0) {
      EXPECT_EQ(g_clock_reads, 0) << c.what;
    }
  }
}

TEST(IoThrottle, ServiceUsesTheOwnersSpeedAndBalance) {
  TestReader r;
  g_fake_ms = 1000;
  r.owner.speed = 0;
  r.owner.balance = 77;
  // Takes speed and balance from the owner through the access table.
  file_reader_throttle(&r.io, 100000, 0);
  EXPECT_EQ(r.owner.balance, 77) << "no speed, no change";

  // 10 bytes at 1000 B/s is 10 ms, but the read took 20: 10 ms of credit.
  r.owner.speed = 1000;
  r.owner.balance = 0;
  file_reader_throttle(&r.io, 10, 980);
  EXPECT_EQ(r.owner.balance, -10);

  // Without the core's clock the reader's own clock times real sleeps.
  r.io.clock = nullptr;
  r.owner.balance = 0;
  // At 1000 B/s, 3 bytes need 3 ms, so at least that much real time must pass.
  const uint32_t start = io_detail::fallback_clock_ms();
  file_reader_throttle(&r.io, 3, start);
  EXPECT_GE(io_detail::fallback_clock_ms() - start, 3u);
  // Real sleeps can only overshoot, which leaves the balance at 0 or in credit.
  EXPECT_LE(r.owner.balance, 0);
}

}  // namespace
}  // namespace lumo::test
