/*
 * Writes one buffer set's planes row by row, copying only the visible width of each row and
 * dropping the rest of the pitch.
 */
#include "planes_output.h"

#include <vector>

namespace lumodump {

bool write_planes(const FrameBuffers& fb, uint32_t set, bool with_alpha, FILE* out) {
  const int count = with_alpha ? 4 : 3;
  for (int p = 0; p < count; ++p) {
    // Only the two chroma planes use the chroma size; the alpha plane, index 3, is written at luma
    // size.
    const bool chroma = p == LUMO_PLANE_CR || p == LUMO_PLANE_CB;
    const uint32_t w = chroma ? fb.chroma_width : fb.y_width;
    const uint32_t rows = chroma ? fb.chroma_height : fb.y_height;
    const LumoPlane& plane = fb.planes[set][p];
    if (!plane.buffer) {
      // A plane that was never allocated reads as zeros, so frames keep their size.
      const std::vector<uint8_t> zeros(w);
      for (uint32_t y = 0; y < rows; ++y) {
        if (std::fwrite(zeros.data(), 1, w, out) != w) return false;
      }
      continue;
    }
    for (uint32_t y = 0; y < rows; ++y) {
      const uint8_t* row = plane.buffer + static_cast<size_t>(y) * plane.pitch;
      if (std::fwrite(row, 1, w, out) != w) return false;
    }
  }
  return true;
}

}  // namespace lumodump
