// Which buffer set a frame is decoded into and which one it predicts from.
#pragma once

#include <cstdint>

#include "lumo/lumo_base.h"

namespace lumo::gen2 {

struct TargetSets {
  uint32_t dst;
  uint32_t ref;
};

// The previous picture is in `current_set`; the new one goes to the other set,
// or in place when the other set has no luma plane.
inline TargetSets target_sets(const FrameBuffers& fb) {
  const uint32_t cur = fb.current_set & 1u;
  const uint32_t other = cur ^ 1u;
  const bool other_usable =
      other < fb.set_count && fb.planes[other][LUMO_PLANE_Y].buffer != nullptr;
  return TargetSets{other_usable ? other : cur, cur};
}

}  // namespace lumo::gen2
