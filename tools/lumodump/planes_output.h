// The planes of a decoded frame as lumodump writes them: Y, the second and
// third plane, then alpha when the file has one; row after row, pitch stripped.
#pragma once

#include <cstdio>

#include "lumo/lumo_base.h"

namespace lumodump {

// Writes buffer set `set` of `fb`. Returns false when writing failed.
bool write_planes(const FrameBuffers& fb, uint32_t set, bool with_alpha, FILE* out);

}  // namespace lumodump
