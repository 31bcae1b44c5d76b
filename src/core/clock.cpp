/*
 * Provides a millisecond clock that reads 0 on its first call and never steps backwards. It
 * follows a high-resolution counter, cross-checked against a tick count, or otherwise a coarser
 * timer. lumo_milliseconds shares one instance under a mutex unless a test override is set.
 */
#include "core/clock.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "lumo/lumo.h"

namespace lumo {

MillisecondClock::MillisecondClock(const ClockSources& sources, bool use_timer)
    : src_(sources), use_timer_(use_timer) {}

uint32_t MillisecondClock::now() {
  uint64_t counter = 0;
  // The first call picks the mode: counter mode needs a counter function and a frequency, a
  // successful read, and no request for timer mode.
  if (!started_) {
    started_ = true;
    counter_mode_ = !use_timer_ && src_.counter && src_.frequency && src_.counter(&counter);
    if (counter_mode_) {
      counter_start_ = counter;
      last_tick_ = src_.tick ? src_.tick() : 0;
      offset_ = 0;
    } else {
      offset_ = src_.timer ? src_.timer() : 0;
    }
    last_ = 0;
    return 0;
  }
  uint32_t result;
  if (counter_mode_) {
    if (!src_.counter(&counter)) counter = counter_start_;
    const uint64_t delta = counter - counter_start_;
    const uint64_t f = src_.frequency;
    // Splitting delta into whole seconds and a remainder keeps delta * 1000 from overflowing: f
    // 1000000000 and delta 2500000000 give 2000 + 500 = 2500.
    const uint32_t elapsed = static_cast<uint32_t>((delta / f) * 1000 + (delta % f) * 1000 / f);
    const uint32_t tick = src_.tick ? src_.tick() : last_tick_;
    const uint32_t estimate = last_ + (tick - last_tick_);
    last_tick_ = tick;
    const int32_t drift = static_cast<int32_t>(estimate - (elapsed + offset_));
    // Within 200 ms of the tick estimate, the counter is trusted.
    if (drift >= -200 && drift <= 200) {
      result = elapsed + offset_;
    } else {
      // The counter jumped: follow the tick count from here on.
      offset_ = estimate - elapsed;
      result = estimate;
    }
  } else {
    result = (src_.timer ? src_.timer() : 0) - offset_;
  }
  // A result less than a quarter of the 32-bit range behind the last value counts as going
  // backwards and is replaced by it.
  if (result - last_ > 0xC0000000u) return last_;
  last_ = result;
  return result;
}

namespace {

std::atomic<uint32_t (*)()> g_override{nullptr};

}  // namespace

void set_clock_override(uint32_t (*now)()) { g_override.store(now); }

}  // namespace lumo

extern "C" uint32_t lumo_milliseconds(void) {
  if (auto fn = lumo::g_override.load()) return fn();
  static std::mutex m;
  static lumo::MillisecondClock clock = [] {
    const char* tgt = std::getenv("QFM_USE_TGT");
    const bool use_timer = tgt && tgt[0] == '1';
    return lumo::MillisecondClock(lumo::system_clock_sources(), use_timer);
  }();
  // now() changes the clock's state, so calls are serialized.
  std::lock_guard<std::mutex> lock(m);
  return clock.now();
}
