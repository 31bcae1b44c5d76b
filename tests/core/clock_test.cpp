// The millisecond clock: counter mode with the tick cross-check, timer mode,
// and never running backwards.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "lumo/lumo.h"

namespace lumo {
namespace {

uint64_t g_counter = 0;  // microseconds
uint32_t g_tick = 0;
uint32_t g_timer = 0;

bool counter(uint64_t* v) {
  *v = g_counter;
  return true;
}
uint32_t tick() { return g_tick; }
uint32_t timer() { return g_timer; }

const ClockSources kSources{counter, 1000000, tick, timer};

TEST(Clock, CounterModeFollowsTheCounterAndSurvivesAJumpBack) {
  g_counter = 5000000;
  g_tick = 70000;
  MillisecondClock clock(kSources, false);
  EXPECT_EQ(clock.now(), 0u);
  g_counter += 1000000;
  g_tick += 1000;
  EXPECT_EQ(clock.now(), 1000u);
  g_counter += 150000;  // the tick count lags within the tolerance
  g_tick += 100;
  EXPECT_EQ(clock.now(), 1150u);
  g_counter -= 4000000;  // the counter jumps back: follow the tick count
  g_tick += 10;
  EXPECT_EQ(clock.now(), 1160u);
  g_counter += 10000;
  g_tick += 10;
  EXPECT_EQ(clock.now(), 1170u);
}

TEST(Clock, TimerModeNeverRunsBackwards) {
  g_timer = 900;
  MillisecondClock clock(kSources, true);  // chosen even though a counter exists
  EXPECT_EQ(clock.now(), 0u);
  g_timer = 950;
  EXPECT_EQ(clock.now(), 50u);
  g_timer = 940;
  EXPECT_EQ(clock.now(), 50u);
  g_timer = 1000;
  EXPECT_EQ(clock.now(), 100u);
}

TEST(Clock, RealClockIsMonotonic) {
  set_clock_override(nullptr);
  uint32_t last = lumo_milliseconds();
  for (int i = 0; i < 1000; ++i) {
    const uint32_t now = lumo_milliseconds();
    ASSERT_GE(now, last);
    last = now;
  }
}

}  // namespace
}  // namespace lumo
