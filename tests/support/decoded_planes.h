// The visible bytes of a handle's current planes (Y, Cr, Cb, alpha, as
// allocated), appended row by row without pitch padding: what decode tests
// compare between two ways of decoding the same frame.
#pragma once

#include <cstdint>
#include <vector>

#include "core/handle.h"

namespace lumo::test {

inline void append_planes(HLUMO h, std::vector<uint8_t>* out) {
  const FrameBuffers& fb = *state_of(h)->decode.fb;
  for (int p = 0; p < 4; ++p) {
    const LumoPlane& plane = fb.planes[fb.current_set][p];
    if (!plane.allocated || !plane.buffer) continue;
    const bool chroma = p == LUMO_PLANE_CR || p == LUMO_PLANE_CB;
    const uint32_t w = chroma ? fb.chroma_width : fb.y_width;
    const uint32_t rows = chroma ? fb.chroma_height : fb.y_height;
    for (uint32_t y = 0; y < rows; ++y) {
      const uint8_t* row = plane.buffer + static_cast<size_t>(y) * plane.pitch;
      out->insert(out->end(), row, row + w);
    }
  }
}

}  // namespace lumo::test
