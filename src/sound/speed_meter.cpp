/*
 * Estimates a device's real sample rate from the bytes it consumes over a sliding window. It
 * returns nominal rate divided by that estimate, in 16.16 fixed point.
 */
#include "sound/speed_meter.h"

namespace lumo {

uint32_t SpeedMeter::feed(const SpeedMeterConfig& config, uint32_t bytes, uint32_t now,
                          bool started, uint32_t start_time, uint32_t rate, uint32_t channels,
                          uint32_t bits) {
  if (measuring) {
    // Above 0x2000000 bytes the count and the window's age are both halved, which keeps the rate
    // and halves the weight of old data.
    count = (count + bytes) | 1;
    if (count > 0x2000000u) {  // keep the window short enough to follow drift
      count >>= 1;
      window_start += (now - window_start) / 2;
    }
  }
  if (started && !measuring && now - start_time >= config.start_delay_ms) {
    measuring = true;
    window_start = now;
    count = 1;
    measured = rate;
  }
  if (!measuring || measured == 0) return 0;
  const uint32_t window = now - window_start;
  if (window > config.min_window_ms) {
    uint64_t per_second = uint64_t{count} * 1000 / window;
    if (channels == 2) per_second /= 2;
    if (bits == 16) per_second /= 2;
    const uint64_t m = measured;
    // Moves 1/64 of the gap per call, rounding the step up. For example, measured 44100 and
    // per_second 44740 move it up by 10.
    if (per_second > m + 1) {
      measured = static_cast<uint32_t>(m + (per_second - m + 63) / 64);
    } else if (per_second + 1 < m) {
      measured = static_cast<uint32_t>(m - (m - per_second + 63) / 64);
    }
  }
  if (measured == 0) return 0;
  // Equal rates give 65536, which is 1.0.
  const uint64_t speed = uint64_t{rate} * 65536 / measured;
  return static_cast<uint32_t>(speed > 0xFFFFFFFFu ? 0xFFFFFFFFu : speed);
}

}  // namespace lumo
