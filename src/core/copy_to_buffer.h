// The copy of the current picture into a caller's buffer: the handle's side
// of the colour conversion (lateness, locking, change map, statistics).
#pragma once

#include <cstdint>

#include "core/handle.h"

namespace lumo {

int copy_to_buffer(HandleState* h, uint8_t* dest, int32_t dest_pitch, uint32_t dest_height,
                   uint32_t src_width, uint32_t src_height, uint32_t flags);

}  // namespace lumo
