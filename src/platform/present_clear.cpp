#include <cstring>

#include "lumo/lumo_convert.h"
#include "platform/present_buffer.h"

namespace lumo {

namespace {

// Two bytes per pixel of the repeating pair pattern; an odd last pixel gets
// the first half of a pair.
void fill_pairs(uint8_t* row, uint32_t width, const uint8_t pair[4]) {
  for (size_t i = 0; i < size_t(width) * 2; ++i) row[i] = pair[i & 3];
}

}  // namespace

void present_buffer_clear(uint8_t* pixels, uint32_t type, int32_t pitch, uint32_t width,
                          uint32_t height) {
  if (!pixels || width == 0 || height == 0) return;
  if (type == SURFACE_YV12) {
    // Planar: a chroma row covers two luma rows, and an odd last luma row has
    // one of its own, as the conversion lays the planes out.
    if (pitch <= 0) return;
    for (uint32_t y = 0; y < height; ++y) std::memset(pixels + size_t(y) * pitch, 16, width);
    const size_t chroma_pitch = LUMO_YV12_CHROMA_PITCH(uint32_t(pitch));
    const size_t chroma_rows = LUMO_YV12_CHROMA_ROWS(height);
    uint8_t* chroma = pixels + size_t(pitch) * height;
    for (size_t y = 0; y < 2 * chroma_rows; ++y)
      std::memset(chroma + y * chroma_pitch, 128, (width + 1) / 2);
    return;
  }
  static const uint8_t kYuy2[4] = {0x00, 0x80, 0x00, 0x80};
  static const uint8_t kUyvy[4] = {0x80, 0x00, 0x80, 0x00};
  const uint32_t bytes = surface_type_bytes(type);
  if (bytes == 0) return;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = pixels + int64_t(y) * pitch;
    if (type == SURFACE_YUY2)
      fill_pairs(row, width, kYuy2);
    else if (type == SURFACE_UYVY)
      fill_pairs(row, width, kUyvy);
    else
      std::memset(row, 0, size_t(width) * bytes);  // every RGB layout: zero is black
  }
}

}  // namespace lumo
