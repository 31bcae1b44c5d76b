#include <time.h>

#include "core/clock.h"

namespace lumo {
namespace {

bool monotonic_ns(uint64_t* value) {
  timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
  *value = static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
  return true;
}

uint32_t ms_of(clockid_t id) {
  timespec ts;
  clock_gettime(id, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                               static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}
uint32_t boot_ms() { return ms_of(CLOCK_BOOTTIME); }
uint32_t coarse_ms() { return ms_of(CLOCK_MONOTONIC_COARSE); }

}  // namespace

// The monotonic clock stands in for the performance counter, the boot-time
// clock (which counts suspended time too) for the tick count and the coarse
// monotonic clock for the multimedia timer.
ClockSources system_clock_sources() {
  return ClockSources{monotonic_ns, 1000000000ull, boot_ms, coarse_ms};
}

}  // namespace lumo
