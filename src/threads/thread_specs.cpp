// The platform-independent rules of the thread start: naming switch,
// processor choice and priority steps.
#include <algorithm>
#include <cstdlib>

#include "threads/processors.h"
#include "threads/thread.h"
#include "threads/thread_internal.h"

namespace lumo {

std::atomic<uint32_t> g_started_threads{0};

// Naming is off only when the value's first character is '1': null (unset) or any other first
// character keeps it on, so "10" disables and "0" enables.
bool naming_enabled_for(const char* value) { return !(value && value[0] == '1'); }

bool thread_naming_enabled() {
  // The static local means the environment is read once, on the first call; later changes to the
  // variable are not seen.
  static const bool enabled = naming_enabled_for(std::getenv("QFM_NO_SET_THREAD_NAMES"));
  return enabled;
}

uint32_t started_thread_count() { return g_started_threads.load(); }

int32_t processor_for_spec(uint32_t spec, uint32_t started_before, uint32_t count,
                           const uint8_t* order) {
  if (spec == 0 || count == 0) return -1;
  // Tested before the 0xF0 form because any spec with bits 4–15 all set also has bits 4–7 set.
  // Here spec >> 16 indexes the order modulo count: 0x3FFF0 with count 2 gives order[1].
  if ((spec & 0xFFF0) == 0xFFF0) return order[(spec >> 16) % count];
  // Bits 8–15 are the processor number itself, not an index into order, and are not bounded by
  // count.
  if ((spec & 0xF0) == 0xF0) return static_cast<int32_t>((spec >> 8) & 0xFF);
  // Round robin by the number of threads started before: with count 4 and 4 started before, the
  // thread gets order[0].
  if (spec & 1) return order[started_before % count];
  return -1;
}

int32_t processor_for_spec(uint32_t spec, uint32_t started_before) {
  // Runs before the count and order are read.
  lumo_count_processors();
  uint8_t order[kMaxProcessors];
  for (uint32_t i = 0; i < kMaxProcessors; ++i) order[i] = processor_order(i);
  return processor_for_spec(spec, started_before, processor_count(), order);
}

uint32_t lumo_priority_relative(int step) {
  // Maps a step to the spec's 1..5 scale around 3; steps beyond ±2 are clamped, so -5 gives 1 and
  // +1 gives 4.
  return static_cast<uint32_t>(3 + std::clamp(step, -2, 2));
}

}  // namespace lumo
