// Changed rectangles of first-generation frames: the block change maps and the
// few rectangles that cover every changed block.
#pragma once

#include <cstdint>

#include "core/handle.h"

namespace lumo {

constexpr uint32_t kMaxRects = 8;
constexpr uint32_t kRectsNone = LUMO_RECTS_NONE;
constexpr uint32_t kRectsNoRefine = LUMO_RECTS_NO_REFINE;

// One byte per 16 x 16 block, `pitch` bytes per block row.
struct ChangeMap {
  const uint8_t* blocks;
  uint32_t pitch;
  uint32_t columns;  // blocks per row covered by the picture
  uint32_t rows;
};

// Rectangles (in decoded pixels, multiples of 16) covering the marked blocks:
// the bounding box, then split while a split saves area, at most kMaxRects,
// ordered top to bottom, then left to right. Returns their number.
uint32_t find_changed_rects(const ChangeMap& map, bool refine, LumoRect* out);

// Doubles the rectangles for the scaling mode (bits 28-30 of `copy_flags`) and
// clips them to the shown picture.
void scale_rects(LumoRect* rects, uint32_t count, uint32_t copy_flags, uint32_t shown_width,
                 uint32_t shown_height);

// Allocates the change map the first-generation decoder marks, on first use.
// Returns false when it cannot be allocated.
bool ensure_change_map(HandleState* h);

uint32_t get_rects(HandleState* h, uint32_t copy_flags);

}  // namespace lumo
