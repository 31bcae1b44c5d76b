// How the IO thread picks the handle whose read-ahead ring it fills. Levels
// are in 128ths of the ring's fill target; 129 means "not applicable".
#pragma once

#include <cstdint>

namespace lumo {

constexpr uint32_t kFillNotApplicable = 129;

// Fill level from a ring's target and buffered bytes (a target of 0 is not applicable).
inline uint32_t fill_level_of(uint32_t fill_target, uint32_t buffered) {
  if (fill_target == 0) return kFillNotApplicable;
  if (buffered >= fill_target) return 128;
  return static_cast<uint32_t>(static_cast<uint64_t>(buffered) * 128 / fill_target);
}

// Whether the thread stays with the current handle (level a) rather than
// switching to the emptiest other one (level b). The hysteresis keeps it from
// hopping between handles: it leaves a well-filled current ring only for one
// that is clearly emptier, and any ring below 12/128 wins at once.
inline bool io_keeps_current(uint32_t a, uint32_t b) {
  return (a <= 102 || b >= 25) && (a <= 121 || b >= 64) && b >= 12;
}

}  // namespace lumo
