// Asynchronous decoding of a frame's slices on the workers of src/threads.
#pragma once

#include "core/handle.h"

namespace lumo {

uint32_t decode_frame_async(HandleState* h);
uint32_t wait_async(HandleState* h);
// The close hook: waits for the handle's outstanding slices.
void async_close_hook(HLUMO h);

}  // namespace lumo
