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

// The two change maps of a first-generation handle: the decoder marks the
// output map while the published one (the last finished frame's) is copied
// and turned into rectangles; each frame end publishes the output map and the
// next frame marks the other. A frame start allocates them on first use (on
// the thread that starts frames, never while a frame of the handle decodes);
// false when they cannot be allocated, and frames are then shown whole.
bool ensure_change_maps(HandleState* h);
// Frame start: the maps exist (when they can) and the output map is clear.
void start_change_map(HandleState* h);
// Frame end: publishes the output map, or none (the whole picture) for the
// first frame decoded with maps; carries the marks of a published picture
// that was never shown into the new one. The other map becomes the output.
void publish_change_map(HandleState* h);

uint32_t get_rects(HandleState* h, uint32_t copy_flags);

}  // namespace lumo
