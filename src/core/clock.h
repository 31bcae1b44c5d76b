// The process-wide millisecond clock, which never runs backwards.
#pragma once

#include <cstdint>

namespace lumo {

// The sources the clock reads. The counter is a fine-grained monotonic count
// of `frequency` per second (absent when `counter` is null); the tick count and
// the timer are coarser millisecond clocks.
struct ClockSources {
  bool (*counter)(uint64_t* value);
  uint64_t frequency;
  uint32_t (*tick)();
  uint32_t (*timer)();
};

class MillisecondClock {
 public:
  // `use_timer` selects the timer mode even when a counter exists.
  MillisecondClock(const ClockSources& sources, bool use_timer);
  uint32_t now();

 private:
  ClockSources src_;
  bool use_timer_;
  bool started_ = false;
  bool counter_mode_ = false;
  uint64_t counter_start_ = 0;
  uint32_t last_tick_ = 0;
  uint32_t offset_ = 0;
  uint32_t last_ = 0;
};

// The system's counter, tick count and timer.
ClockSources system_clock_sources();

// Replaces what lumo_milliseconds returns (null restores the real clock). For tests.
void set_clock_override(uint32_t (*now)());

}  // namespace lumo
