// Playback statistics: the blit timing the copy starts, and the two views of
// the counters (lumo_get_realtime, lumo_get_summary in lumo.h).
#pragma once

#include "core/handle.h"

namespace lumo {

// The copy starts timing its blit when a frame end left timing waiting; the
// next call into the core that ends blit timing adds the time to the total.
void start_blit_timing(HandleState* h, uint32_t now);

// Bytes per second of the reader's device from its byte and time counters.
uint32_t device_speed(uint32_t bytes, uint32_t ms);

}  // namespace lumo
