// Simulated read speed: makes reads take as long as they would on a disk of a
// given speed, for testing playback from slow media.
#pragma once

#include <cstdint>

namespace lumo {

struct ThrottleTimer {
  uint32_t (*clock)();  // milliseconds
  void (*sleep_1ms)();
};

// Accounts for a read of `bytes` that started at `start_ms` against `speed`
// bytes per second (0: no limit) and sleeps while the reads are ahead of that
// speed. `*balance` (milliseconds) carries over between reads, so a slow read
// gives credit to the next ones.
void throttle_read(uint32_t speed, int32_t* balance, uint32_t bytes, uint32_t start_ms,
                   const ThrottleTimer& timer);

}  // namespace lumo
