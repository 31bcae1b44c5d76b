#include <windows.h>
#include <mmsystem.h>

#include "core/clock.h"

namespace lumo {
namespace {

bool performance_counter(uint64_t* value) {
  LARGE_INTEGER now;
  if (!QueryPerformanceCounter(&now)) return false;
  *value = static_cast<uint64_t>(now.QuadPart);
  return true;
}

uint32_t tick_count() { return GetTickCount(); }
// 1 ms resolution while a library thread runs (the thread start requests it).
uint32_t multimedia_timer() { return timeGetTime(); }

}  // namespace

ClockSources system_clock_sources() {
  LARGE_INTEGER frequency;
  // Without a high-resolution counter the clock uses the multimedia timer.
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) {
    return ClockSources{nullptr, 0, tick_count, multimedia_timer};
  }
  return ClockSources{performance_counter, static_cast<uint64_t>(frequency.QuadPart), tick_count,
                      multimedia_timer};
}

}  // namespace lumo
