// Decoding each frame's slices on the asynchronous workers (--threads N).
#pragma once

#include <cstdint>
#include <cstdio>

#include "lumo/lumo.h"

namespace lumodump {

// Starts workers 0 .. count-1 (those already running are kept) and makes the
// dispatch use them. False, with a message on `err`, when one cannot start.
bool start_workers(uint32_t count, FILE* err);

// Decodes the current frame: on the workers when `workers` is non-zero (then
// the frame end), else on this thread.
void decode_current_frame(HLUMO h, uint32_t workers);

}  // namespace lumodump
