// The buffer lumodump copies each frame into: the picture the copy produces
// in the surface type's layout, zeroed once and kept from frame to frame (the
// rows an interlaced display mode leaves alone stay zero).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "lumo/lumo.h"

namespace lumodump {

struct PixelBuffer {
  std::vector<uint8_t> bytes;
  uint32_t height = 0;
  int32_t pitch = 0;
  uint32_t flags = 0;  // copy flags
};

// Bytes per pixel of a surface type; 1 for the planar type's luma.
uint32_t surface_bytes_per_pixel(uint32_t surface);

// Width and height of the picture a copy of `h` with `copy_flags` produces:
// the decoded planes' size, doubled as the display mode asks.
void picture_size(HLUMO h, uint32_t surface, uint32_t copy_flags, uint32_t* width,
                  uint32_t* height);

// Sizes the buffer for `h`. The copy never skips a late frame, so every frame
// is in the output whatever the speed of the machine.
PixelBuffer make_pixel_buffer(HLUMO h, uint32_t surface, uint32_t copy_flags);

// Copies the current picture into the buffer and appends the buffer to `out`.
bool copy_and_write(HLUMO h, PixelBuffer* buffer, FILE* out);

}  // namespace lumodump
