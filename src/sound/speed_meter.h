// Measures how fast a device really consumes sound and turns it into the
// track's speed factor (nominal rate / measured rate, 16.16 fixed point).
#pragma once

#include <cstdint>

namespace lumo {

struct SpeedMeterConfig {
  uint32_t start_delay_ms;  // after playback starts
  uint32_t min_window_ms;   // window needed before the rate moves
};

struct SpeedMeter {
  bool measuring = false;
  uint32_t window_start = 0;
  uint32_t count = 0;     // bytes consumed in the window (always odd once counting)
  uint32_t measured = 0;  // samples per second

  void reset() { *this = SpeedMeter{}; }

  // Feeds `bytes` consumed by `now`; returns the new speed factor, or 0 when
  // nothing is measured yet.
  uint32_t feed(const SpeedMeterConfig& config, uint32_t bytes, uint32_t now, bool started,
                uint32_t start_time, uint32_t rate, uint32_t channels, uint32_t bits);
};

}  // namespace lumo
