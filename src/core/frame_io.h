// Bringing the current frame's bytes in through the file reader, and the
// services the core lends the reader.
#pragma once

#include <cstdint>

#include "core/handle.h"

namespace lumo {

// Completes a pending frame read on the calling thread.
void lumo_wait_frame_io(HandleState* h);
// Marks the selected frame's read pending; reads it at once when its bytes
// are already buffered, else leaves it to the IO thread (or a later wait).
void request_frame_io(HandleState* h);
// One background read of the handle's reader; 0 when it must not read now.
int32_t lumo_background_step(HandleState* h);
bool reader_suspended(HandleState* h);

// Core services given to the reader record.
uint32_t io_clock();
int32_t io_atomic_add(volatile int32_t* counter, int32_t amount);
void install_io_lock_services(HandleState* h);

}  // namespace lumo
